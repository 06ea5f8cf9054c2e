// The content of the clients tool window "CLIENTS": the tree of human clients with the detail controls of
// the selected one, the AI name list in which the friendly aircraft are ticked, and the connection
// pictures. It shows the link's lists and changes them only through the handlers below.
#pragma once

#include "display/link/LinkModels.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

class ClientsPanel : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> RedrawOverlay;
        // Colour choice for a plot; nullopt when cancelled.
        std::function<std::optional<std::int32_t>(std::int32_t)> ChooseColor;
        std::function<bool()> AutoFriends;
        // The tree's context menu on a client (index into Clients).
        std::function<void(std::size_t)> ContextMenu;
    };

    ClientsPanel(LinkData& link, Callbacks callbacks, QWidget* parent = nullptr);

    QTreeWidget* TreeView1;
    QFrame* FraClientDetails;
    QLabel* Label10;
    QLabel* Label6;
    QLineEdit* Text1;
    QLabel* Label7;
    QPushButton* cmdPlotColor;
    QCheckBox* Check1;
    QCheckBox* chkHide;
    QLabel* Label2;
    QLabel* Label3;
    QListWidget* List1;
    QPushButton* Command2;
    QLabel* ImageCon;
    QLabel* ImageDiscon;

    bool FillingDetails = false;
    bool FillingAIList = false;

    // The tree node of client id ("N" and the id); nullptr when none.
    QTreeWidgetItem* Node(std::int16_t id) const;
    void AddNode(const ClientPlot& client);
    void UpdateNode(const ClientPlot& client);
    void RemoveNode(std::int16_t id);
    // The AI name list from AIPlots, ticked where friendly.
    void FillAIList();
    void Clear();
    // After the client list was replaced (a tape frame): nodes of clients that are gone are removed (the
    // details hidden when one was selected), clients without a node get one; other nodes stay as they are.
    void RefreshClientsTree();
    void SetConnected(bool connected);

    void ShowPlotControl();
    void HidePlotControl();
    void ShowPlot(std::size_t index);
    void HidePlot(std::size_t index);
    // A click on a node: selects its client and fills the details.
    void NodeClicked(QTreeWidgetItem* node);
    // A press anywhere in the tree clears the selection.
    void TreePressed();
    void ResetFriends();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClientPlot* Selected();
    // Label10's text, cut short to its width.
    void ShowUser(const QString& text);
    void ItemChanged(QListWidgetItem* item);

    LinkData& link_;
    Callbacks callbacks_;
    QString userText_;
};
