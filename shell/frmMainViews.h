#pragma once
#include <QString>
#include <functional>

class frmMain;

// One view of the main window, selected by its tree key: every fact about a view stands
// in its row of the table in frmMainViews.cpp (adding or changing a view is one edit there).
struct MainView {
    const char* key;      // tree key; "$" stands for every contract-kind node ("12$")
    const char* title;    // caption of the list pane
    const char* panel;    // button panel shown over the grid; nullptr for an icon page
    const char* editor;   // editor key of the edit dispatch (Loaders::setEditor); nullptr: none
    const char* tool;     // command-bar tool that moves the tree to this view; nullptr: none
    int group;            // code-list group of a dictionary view, else 0
    std::function<void(frmMain& w, const MainView& view)> load;   // fills the grid or icon page
};

// The row of a tree key, or nullptr.
const MainView* mainView(const QString& key);
// Every row, in table order.
const QList<MainView>& mainViews();
