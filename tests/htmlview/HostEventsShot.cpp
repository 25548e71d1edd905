// A small host of the viewer for trying its events by hand under Xvfb (not
// a test): "HostEventsShot [seconds]" shows a page with a link beside a
// label that starts a drag, and prints every link click and drag event the
// viewer reports on standard output, one line each, until it quits after
// the given seconds (default 30).
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "HtmlPane.h"
#include "Streams.h"
#include "ViewerParser.h"

namespace {
// A label that drags its text away when pressed.
class TDragLabel : public QLabel {
public:
  using QLabel::QLabel;

protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(text());
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("drag ended: %s\n", done == Qt::CopyAction ? "copied" : "not taken");
    std::fflush(stdout);
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallDocumentParser();
  QWidget window;
  window.setWindowTitle("Host events");
  auto* layout = new QHBoxLayout(&window);
  auto* pane = new THtmlPane(&window);
  pane->SetDefBackground(clWhite);
  auto* label = new TDragLabel("Drag me", &window);
  label->setFixedSize(150, 80);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet("background: #ffe0a0; border: 1px solid black;");
  layout->addWidget(pane, 1);
  layout->addWidget(label);
  const char* states[] = {"enter", "leave", "move"};
  pane->OnDragOver = [&](THtmlPane&, QObject* source, const QMimeData* data, int x, int y,
                         THtmlPane::TDragState state, bool& accept) {
    // Refused over the top 40 pixels, to show a refused place.
    accept = y >= 40;
    std::printf("OnDragOver %s at %d,%d from %s with \"%s\": %s\n", states[static_cast<int>(state)], x, y,
                source == label ? "the label" : "elsewhere", data ? data->text().toUtf8().constData() : "",
                accept ? "accepted" : "refused");
    std::fflush(stdout);
  };
  pane->OnDragDrop = [&](THtmlPane&, QObject*, const QMimeData* data, int x, int y) {
    std::printf("OnDragDrop at %d,%d with \"%s\"\n", x, y, data->text().toUtf8().constData());
    std::fflush(stdout);
  };
  pane->OnHotSpotClick = [](THtmlPane&, const std::string& url, bool& handled) {
    std::printf("OnHotSpotClick %s\n", url.c_str());
    std::fflush(stdout);
    handled = true;
  };
  window.resize(800, 400);
  window.move(0, 0);
  window.show();
  TMemoryStream page(std::string("<h3>Host events</h3><p>Follow <a href=\"next.htm\">the next page</a>, "
                                 "or drop the label below this line.</p>"));
  pane->LoadFromMemoryStream(page, "");
  QTimer::singleShot((argc > 1 ? std::atoi(argv[1]) : 30) * 1000, &app, &QApplication::quit);
  return app.exec();
}
