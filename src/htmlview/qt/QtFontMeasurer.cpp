#include "QtFontMeasurer.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace {
// Faces a report names and the installed faces that measure like them.
struct TStandIn {
  const char* Face;
  const char* Installed;
};
constexpr TStandIn StandIns[] = {
    {"Times New Roman", "Liberation Serif"}, {"Arial", "Liberation Sans"}, {"Courier New", "Liberation Mono"}};

QString InstalledFamily(const QString& face) {
  for (const TStandIn& s : StandIns)
    if (face.compare(QLatin1String(s.Face), Qt::CaseInsensitive) == 0) return QLatin1String(s.Installed);
  return face;
}
}  // namespace

TFontMeasure TQtFontMeasurer::Measure(const std::string& face, int charHeight, unsigned style, uint8_t charset) {
  WatchFontChanges();
  const auto key = std::make_tuple(face, charHeight, style, charset);
  if (auto it = Measured.find(key); it != Measured.end()) return it->second;
  QFont f(InstalledFamily(QString::fromStdString(face)));
  f.setPixelSize(std::max(1, charHeight));
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  QFontMetrics fm(f);
  TFontMeasure m;
  m.Ascent = fm.ascent();
  m.Descent = fm.descent();
  m.Height = fm.ascent() + fm.descent();
  // The part by which the font's height exceeds the asked size: asked 16, with ascent 15 and
  // descent 4, Height is 19 and this is 3.
  m.InternalLeading = std::max(0, m.Height - charHeight);
  m.ExternalLeading = std::max(0, fm.leading());
  m.AveCharWidth = fm.averageCharWidth();
  m.MaxCharWidth = fm.maxWidth();
  m.Charset = charset == 1 ? 0 : charset;
  Measured.emplace(key, m);
  return m;
}

namespace {
std::string FindInstalledFace(const std::string& face) {
  const QString asked = QString::fromStdString(face);
  for (const TStandIn& s : StandIns)
    if (asked.compare(QLatin1String(s.Face), Qt::CaseInsensitive) == 0 &&
        QFontDatabase::hasFamily(QLatin1String(s.Installed)))
      return s.Face;
  for (const QString& family : QFontDatabase::families())
    if (family.compare(asked, Qt::CaseInsensitive) == 0) return family.toStdString();
  return {};
}
}  // namespace

void TQtFontMeasurer::WatchFontChanges() {
  if (Watched == qGuiApp) return;
  Installed.clear();
  Measured.clear();
  Watched = qGuiApp;
  // The application is also the connection's context, so the connection ends with it. Watched then
  // turns null, and the next application object is connected afresh.
  if (qGuiApp)
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [this] {
      Installed.clear();
      Measured.clear();
    });
}

std::string TQtFontMeasurer::InstalledFace(const std::string& face) {
  WatchFontChanges();
  auto it = Installed.find(face);
  if (it == Installed.end()) it = Installed.emplace(face, FindInstalledFace(face)).first;
  return it->second;
}

void InstallQtFontMeasurer() {
  static TQtFontMeasurer measurer;
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetScreenFontMeasurer(&measurer);
}
