#pragma once

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QString>

#include "gui/about/canvassurface.h"
#include "gui/about/fallingcharacters.h"
#include "gui/about/menureopenguard.h"

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace sievegate {

// What the about window tells about the program.
struct AboutDetails {
    QString productName;
    QString versionText; // "1.3"
    QIcon programIcon;
    QString programFolder; // where "license.txt" is looked for
};

// The about window: modal, black, the content panel with the maker's logo, the
// program's icon, name and version, "OK", "Info" with its menu of links and the
// link to the maker's home page, over characters that fall down the window.
// Double-clicking the icon slides the content out to the right and uncovers a
// picture; double-clicking the picture puts the content back. The window can be
// dragged by its surface. It frees itself when it closes.
//
//   auto* about = new AboutWindow(details, mainWindow);
//   about->exec();
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int clientWidth = 446;
    static constexpr int clientHeight = 374;

    AboutWindow(const AboutDetails& details, QWidget* parent = nullptr);

    // The characters' arithmetic, for tools that look at the animation.
    const FallingCharacters& fallingCharacters() const { return m_characters; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createContent(const AboutDetails& details);
    void createHiddenPicture();
    void createInfoMenu();
    void loadPictures();
    void startAnimation();
    void startCharacters();
    void screenChanged();
    void clearSurface();
    void animationTick();
    void slideTick();
    void showHiddenPicture();
    void hideHiddenPicture();
    bool dragEvent(QEvent* event);
    void popupBelowButton(QPushButton* button, QMenu* menu);
    void openMakerPage(const char* path);
    void openLicense();

    FallingCharacters m_characters;
    CanvasSurface m_surface;
    MenuReopenGuard m_menuGuard;
    QString m_programFolder;
    qreal m_picturesRatio = 0; // the pixel ratio the pictures were drawn for
    bool m_charactersStarted = false;

    bool m_dragging = false;
    QPoint m_dragFrom; // screen position of the mouse at the last drag step

    QWidget* m_contentPanel = nullptr;
    QWidget* m_hiddenPanel = nullptr;
    QLabel* m_hiddenPicture = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_programIcon = nullptr;
    QLabel* m_productLabel = nullptr;
    QPushButton* m_infoButton = nullptr;
    QLabel* m_makerLink = nullptr;
    QMenu* m_infoMenu = nullptr;
    QTimer* m_animationTimer = nullptr;
    QTimer* m_slideTimer = nullptr;
};

} // namespace sievegate
