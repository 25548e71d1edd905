#pragma once
// The components of the main window's graph pages.
#include <QList>
#include <QWidget>
#include <string>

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
