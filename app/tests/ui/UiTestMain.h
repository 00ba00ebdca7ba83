#pragma once
#include <QtTest>

#include "ZelmicApplication.h"

// Widget tests run without a display; the application object is the
// program's own, so its key hook and error handler are the ones under test.
#define ZELMIC_UI_TEST_MAIN(TestClass)                 \
  int main(int argc, char** argv) {                    \
    qputenv("QT_QPA_PLATFORM", "offscreen");           \
    TZelmicApplication app(argc, argv);                \
    TestClass test;                                    \
    return QTest::qExec(&test, argc, argv);            \
  }
