#include "ViewerParser.h"

#include "CssText.h"
#include "ElementParser.h"
#include "FormWidgets.h"
#include "HtmlPane.h"
#include "Streams.h"

// Each wrapper asks again whether its handler is set: a handler may clear
// another one while the parse runs, and calling an empty one would throw,
// which ends the parse and loses the rest of the page.
void InstallDocumentParser() {
  THtmlPane::SetDocumentParser([](THtmlPane& viewer, TSectionList& root, const std::string& source,
                                  bool plainText) {
    // OBJECT elements go to the host only while it has a handler.
    root.ObjectTag = nullptr;
    if (viewer.OnObjectTag)
      root.ObjectTag = [&viewer](TPanelWindow& panel, const std::vector<std::string>& attributes,
                                 const std::vector<std::string>& params, bool& wantPanel) {
        if (viewer.OnObjectTag) viewer.OnObjectTag(viewer, PanelWidgetOf(panel), attributes, params, wantPanel);
      };
    THtmlParser parser(root);
    // Stage 1 while parsing, scaled to the root's share of the load.
    parser.Reader.ProgressBase = root.ProgressBase;
    if (viewer.OnProgress)
      parser.Reader.OnProgress = [&viewer](int percent) {
        if (viewer.OnProgress) viewer.OnProgress(viewer, 1, percent);
      };
    if (plainText) {
      parser.ParsePlainText(source);
    } else {
      TParseEvents events;
      if (viewer.OnSoundRequest)
        events.OnSoundRequest = [&viewer](const std::string& src, int loop, bool terminate) {
          if (viewer.OnSoundRequest) viewer.OnSoundRequest(viewer, src, loop, terminate);
        };
      // The viewer's META handler: the host's event, then a refresh the
      // viewer announces after the load.
      events.OnMeta = [&viewer](const std::string& httpEquiv, const std::string& name, const std::string& content) {
        if (viewer.OnMeta) viewer.OnMeta(viewer, httpEquiv, name, content);
        const std::string kind = css::LowerCase(httpEquiv);
        int delay = 0;
        std::string url;
        if (viewer.OnMetaRefresh && kind == "refresh" && ReadMetaRefresh(content, delay, url)) {
          viewer.MetaRefreshDelay = delay;
          viewer.MetaRefreshURL = url;
        }
      };
      if (viewer.OnLink)
        events.OnLink = [&viewer](const std::string& rel, const std::string& rev, const std::string& href) {
          if (viewer.OnLink) viewer.OnLink(viewer, rel, rev, href);
        };
      if (viewer.OnInclude)
        events.OnInclude = [&viewer](const std::string& command, const std::vector<std::string>& params,
                                     std::string& text) {
          if (viewer.OnInclude) viewer.OnInclude(viewer, command, params, text);
        };
      if (viewer.OnhtStreamRequest)
        events.OnStreamRequest = [&viewer](const std::string& src, std::string& data) {
          TMemoryStream* stream = nullptr;
          if (viewer.OnhtStreamRequest) viewer.OnhtStreamRequest(viewer, src, stream);
          if (!stream) return false;
          // The host's bytes are held to the bound of a file's.
          if (stream->Size() <= kMaxWholeFileBytes) data = stream->DataString();
          return true;
        };
      events.ExpandSourceName = [&viewer](const std::string& name) { return viewer.ExpandSourceName(name); };
      parser.ParseHTML(source, events);
    }
    return TParseResult{parser.DocTitle, parser.DocBase, parser.DocBaseTarget};
  });
}
