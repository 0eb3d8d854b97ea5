#pragma once

// One QApplication for the widget tests, on the offscreen platform, with
// the message boxes and the password window behind their seams.

#include <QApplication>
#include <gtest/gtest.h>

#include "AdminAccess/qt/MessageBox.h"
#include "AdminAccess/qt/PasswordWindow.h"

namespace zeva::guitest {

class QtTestApp : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "gui_widget_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

}  // namespace zeva::guitest
