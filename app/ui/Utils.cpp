#include "Utils.h"

#include <QGuiApplication>

#include <cstdlib>

#include "SingleInstanceLock.h"

namespace {

// Held until the process ends; the kernel releases it at exit, after the main
// window (and with it the libraries) is gone.
int InstanceMutex = -1;

QString TrimControlAndSpace(const QString& AText) {
  qsizetype first = 0;
  qsizetype last = AText.size();
  while (first < last && AText.at(first).unicode() <= 32) ++first;
  while (last > first && AText.at(last - 1).unicode() <= 32) --last;
  return AText.mid(first, last - first);
}

char16_t UpperAsciiOnly(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

QString ReplaceBackslashes(const QString& AText) {
  QString result = AText;
  result.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return result;
}

bool IsSingleInstance(const QString& AName) {
  const std::string name = ReplaceBackslashes(AName).toStdString();
  const int fd = SingleInstanceLock::Acquire(name);
  if (fd < 0) return false;
  SingleInstanceLock::Release(InstanceMutex);  // a repeated call keeps one descriptor
  InstanceMutex = fd;
  return true;
}

bool IsCtrlDown() { return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0; }

bool SameTrimmedText(const QString& A, const QString& B) {
  const QString a = TrimControlAndSpace(A);
  const QString b = TrimControlAndSpace(B);
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (UpperAsciiOnly(a.at(i).unicode()) != UpperAsciiOnly(b.at(i).unicode())) return false;
  }
  return true;
}
