#pragma once
#include <QString>

// Name of the lock that keeps a second instance of the program out.
inline constexpr const char kInstanceMutexName[] = "{0BB1DE4E-6D2B-40F3-97E6-721B614B06CB}";
// The application's title; the main window takes it as its caption.
inline constexpr const char kApplicationTitle[] = "Tandrel Tracker";

// A copy of AText with every backslash replaced by an underscore.
QString ReplaceBackslashes(const QString& AText);
// Takes the named single-instance lock for the rest of the process's life.
// True only for the first instance; False when another instance holds it or
// the lock cannot be taken.
bool IsSingleInstance(const QString& AName);
// True while a Ctrl key is held, as far as the events taken so far tell.
bool IsCtrlDown();
// A and B equal once both lose their leading and trailing characters up to
// and including the space, with only the letters a to z folded to upper case.
bool SameTrimmedText(const QString& A, const QString& B);
