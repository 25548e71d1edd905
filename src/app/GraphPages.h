#pragma once
// The components of the main window's graph pages.
#include <QList>
#include <QWidget>
#include <string>
#include <vector>

class TGraph;
class TMain;

// Marks the commands of the Results page and the graph pages built.
void MarkPageCommandsBuilt(TMain& main);

// The page's components: its child widgets in creation order. A component
// index (TMain::GetGraphIndices) is a position in this list.
QList<QWidget*> PageComponents(const QWidget* page);
// The page's graphs, in component order.
QList<TGraph*> PageGraphs(const QWidget* page);
// The HTML fragment that goes to the clipboard beside a copied picture.
std::string GraphPictureFragment(const std::string& fileName, int width, int height);

// The name the save dialog of the results or of the graph pictures proposes:
// the last name chosen in it, unless that is the data file or a file of
// another kind (the one dialog also saves the data), whose "replace" would
// put a report or a picture in the user's data; then that name with the
// first of the output's extensions (given in lower case).
std::string ProposedOutputName(const std::string& last, const std::string& dataFile,
                               const std::vector<std::string>& extensions);

// The name a graph picture is saved under, decided by its extension: a
// metafile's (".wmf", ".emf") is kept, a name without one gets
// plainExtension, and any other is refused with a message (false): a
// picture saved under "r2.htm" would be a metafile that no program opens as
// a page.
bool GraphPictureFileName(std::string& fileName, const std::string& plainExtension = ".wmf");
