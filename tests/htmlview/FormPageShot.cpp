// Shows a form page with a panel and an object in the viewer, for a
// screenshot under Xvfb. Not a test: usage "FormPageShot [seconds]
// [picture.png]" shows the page in an 800 x 600 window and quits after the
// given seconds (default 5), saving the window's picture first when a
// file is named. The host fills the PANEL with a label and a button and
// takes the OBJECT, showing its PARAM lines.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "FormWidgets.h"
#include "HtmlPane.h"
#include "Streams.h"
#include "ViewerParser.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(800, 600);
  pane.OnPanelCreate = [](THtmlPane&, const std::string& name, const std::string&, const std::string& src,
                          ThvPanel* panel) {
    if (!panel) return;
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QString::fromStdString("Panel " + name + " from " + src), panel));
    layout->addWidget(new QPushButton(QStringLiteral("Refresh"), panel));
  };
  pane.OnObjectTag = [](THtmlPane&, ThvPanel* panel, const std::vector<std::string>&,
                        const std::vector<std::string>& params, bool& want) {
    if (!panel) return;
    QString text = QStringLiteral("Object:");
    for (const std::string& p : params) text += QStringLiteral(" ") + QString::fromStdString(p);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(text, panel));
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(0xE0, 0xF0, 0xFF));
    panel->setPalette(palette);
    want = true;
  };
  const std::string html =
      "<html><body><h3>Sampling request</h3>"
      "<form action=\"/request\" method=post>"
      "<p>Station <input name=station value=\"Riverside weir\" size=20> "
      "Depth <input name=depth value=\"1.5\" size=5> m</p>"
      "<p>Variables <select name=vars multiple size=3><option selected>Nitrate<option>Phosphate"
      "<option selected>Turbidity</select> Interval <select name=every><option>Monthly"
      "<option selected>Quarterly</select></p>"
      "<p><input type=checkbox name=flow checked> flow-adjusted "
      "<input type=radio name=test value=mk checked> Mann-Kendall "
      "<input type=radio name=test value=sk> seasonal Kendall</p>"
      "<p>Flow chart: <panel name=flow src=\"flow.dat\" width=260 height=70 align=middle> "
      "beside the text of the form.</p>"
      "<p><object classid=\"trend-plot\" width=300 height=40><param name=site value=\"Riverside\">"
      "<param name=span value=\"0.75\">No plot here.</object></p>"
      "<p>Notes<br><textarea name=notes rows=3 cols=40>Sampled after the storm.</textarea></p>"
      "<p><input type=submit value=\"Send request\"> <input type=reset></p></form></body></html>";
  pane.show();
  TMemoryStream stream(html);
  pane.LoadFromMemoryStream(stream, "");
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const QString picture = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  QTimer::singleShot(seconds * 1000, &app, [&] {
    if (!picture.isEmpty()) pane.grab().save(picture);
    app.quit();
  });
  return app.exec();
}
