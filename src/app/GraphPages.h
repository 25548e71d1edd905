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
