/*
 * Builds the feedback dialog and carries one request at a time from its controls to the server. A
 * click on the button checks the controls and packs them into fields; then user input is blocked
 * for the whole application while the request runs elsewhere. The outcome comes back through
 * m_reply to sendingEnded, which lifts the block and tells the user. Success closes the dialog,
 * failure leaves it open with its text. m_sending marks the time in which the busy cursor and the
 * event filter are in place and have to be taken back.
 */
#include "gui/maker/feedbackdialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>

#include <exception>

#include "engine/info/programidentity.h"
#include "engine/localisation/language.h"
#include "engine/maker/feedbackrequest.h"
#include "engine/maker/makerhost.h"
#include "engine/maker/requestthread.h"
#include "engine/platform/blanktext.h"
#include "gui/maker/choicepanel.h"
#include "gui/maker/makerimages.h"
#include "gui/maker/queuedreply.h"

namespace sievegate {

namespace {

constexpr int clientWidth = 525;
constexpr int clientHeight = 326;
// Counted in QString's UTF-16 units, of which a character beyond U+FFFF takes two.
constexpr int maxTextLength = 10000;
constexpr int maxEmailLength = 100;
// Both labels stay in English here: the constructor translates them for the panels, and send hands
// choiceLabel the English text along with the caption shown.
constexpr const char* likeText = "I like it!";
constexpr const char* dislikeText = "I dislike it!";

QString translated(const char* english) {
    return QString::fromStdString(translateText(english));
}

QFont pixelFont(const QFont& base, int pixels, bool bold = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The events by which a user acts on a window.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    // Paint, timer and close events pass, so the windows are still drawn and the dialog can be
    // closed while a request runs.
    default:
        return false;
    }
}

// The maker's server takes the feedback.
boost::asio::awaitable<bool> sendToMaker(std::vector<std::string> fields) {
    return deliverFeedback(secureMakerAddress("/php/feedback.php"), std::move(fields));
}

// Trimmed of blanks and control characters, line breaks included.
std::string trimmed(const QString& text) {
    return std::string(trimBlanks(text.toStdString()));
}

} // namespace

// The part after the @ needs a dot and has to end in a letter or digit: mail.example passes, mail
// alone or a trailing dot fails. Empty text fails too, so send asks only when an address was
// entered.
bool isValidEmailAddress(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$"));
    // "$" would also match before a final line break; the whole text must match.
    return !text.endsWith('\n') && pattern.match(text).hasMatch();
}

FeedbackDialog::FeedbackDialog(const QIcon& sendPicture, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_sender(&sendToMaker), m_reply(std::make_shared<QueuedReply>(this)) {
    setObjectName(QStringLiteral("feedbackDialog"));
    setFont(pixelFont(font(), 11));
    setWindowTitle(QString::fromStdString(currentIdentity().productName) + ' ' +
                   translated("feedback"));
    setFixedSize(clientWidth, clientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 8);
    layout->setSpacing(4);

    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(0, 0, 0, 3);
    m_like = new ChoicePanel(makerimages::picture("like"), translated(likeText), this);
    m_like->setObjectName(QStringLiteral("likePanel"));
    m_dislike = new ChoicePanel(makerimages::picture("dislike"), translated(dislikeText), this);
    m_dislike->setObjectName(QStringLiteral("dislikePanel"));
    for (ChoicePanel* panel : {m_like, m_dislike}) {
        panel->setFixedHeight(40);
        choices->addWidget(panel);
    }
    connect(m_like, &ChoicePanel::clicked, this, [this] { choose(m_like, m_dislike); });
    connect(m_dislike, &ChoicePanel::clicked, this, [this] { choose(m_dislike, m_like); });
    layout->addLayout(choices);

    auto* appreciate = new QLabel(translated("We would really appreciate your feedback."), this);
    appreciate->setObjectName(QStringLiteral("appreciateLabel"));
    appreciate->setFont(pixelFont(font(), 16));
    layout->addWidget(appreciate);
    auto* question = new QLabel(translated("What did you like or dislike?"), this);
    question->setObjectName(QStringLiteral("questionLabel"));
    question->setFont(pixelFont(font(), 13, true));
    layout->addWidget(question);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("feedbackText"));
    m_text->setFont(pixelFont(font(), 13));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets the tab order set below start from the text box, where Tab would otherwise insert a
    // character.
    m_text->setTabChangesFocus(true);
    connect(m_text, &QPlainTextEdit::textChanged, this, &FeedbackDialog::limitText);
    layout->addWidget(m_text, 1);

    auto* bottom = new QHBoxLayout;
    auto* emailLabel = new QLabel(translated("Include my e-mail:"), this);
    emailLabel->setObjectName(QStringLiteral("emailLabel"));
    emailLabel->setFont(pixelFont(font(), 13));
    bottom->addWidget(emailLabel);
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("emailEdit"));
    m_email->setFont(pixelFont(font(), 13));
    m_email->setMaxLength(maxEmailLength);
    bottom->addWidget(m_email, 1);
    bottom->addSpacing(12);
    m_send = new QPushButton(sendPicture, translated("Send"), this);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setFont(pixelFont(font(), 16));
    m_send->setIconSize(QSize(24, 24));
    m_send->setFixedSize(172, 33);
    // Enter in the e-mail box does not send; only the button does.
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, &FeedbackDialog::send);
    bottom->addWidget(m_send);
    layout->addLayout(bottom);

    setTabOrder(m_text, m_email);
    setTabOrder(m_email, m_send);
    m_text->setFocus();

    // Centres the dialog in the usable area of the primary screen. The fixed size set above
    // already holds, so rect().center() is (262, 162), the distance of the top left corner from
    // the middle.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FeedbackDialog::choose(ChoicePanel* chosen, ChoicePanel* other) {
    // A choice can be switched, not cleared.
    chosen->setSelected(true);
    other->setSelected(false);
}

// Cuts typed or pasted text to the limit. setPlainText emits textChanged and so calls this method
// again; that inner call finds the length within the limit and returns, which ends the recursion.
// The new text puts the cursor at the start, hence the move to the end.
void FeedbackDialog::limitText() {
    const QString text = m_text->toPlainText();
    if (text.size() <= maxTextLength)
        return;
    m_text->setPlainText(text.left(maxTextLength));
    m_text->moveCursor(QTextCursor::End);
}

void FeedbackDialog::send() {
    // The event filter stops the user's clicks; this also stops a call that comes without an input
    // event, so the cursor and the filter aren't set up twice.
    if (m_sending)
        return;
    const std::string likeLabel = choiceLabel(likeText, m_like->caption().toStdString());
    const std::string dislikeLabel = choiceLabel(dislikeText, m_dislike->caption().toStdString());
    // The server has always received CR LF line breaks from the text box.
    std::string text = trimmed(m_text->toPlainText());
    // toPlainText parts lines with LF alone, so each LF becomes two bytes: "a", LF, "b" goes out
    // as four bytes instead of three.
    std::string opinion;
    for (char c : text)
        opinion += c == '\n' ? std::string("\r\n") : std::string(1, c);

    // The choice goes ahead of the text, parted from it by a single CR; with neither panel
    // selected the feedback is the text alone.
    std::string feedback;
    if (m_like->isSelected())
        feedback = likeLabel + "\r";
    else if (m_dislike->isSelected())
        feedback = dislikeLabel + "\r";
    feedback += opinion;

    // Tests the opinion and not feedback, which already holds the label once a panel is selected:
    // a choice without words is not sent.
    if (opinion.empty()) {
        m_text->setFocus();
        QApplication::beep();
        return;
    }
    const std::string email = trimmed(m_email->text());
    // The address is optional, and after trimming, one of blanks alone counts as none.
    if (!email.empty() && !isValidEmailAddress(QString::fromStdString(email))) {
        m_email->setFocus();
        QMessageBox box(QMessageBox::Critical, translated("Failure"),
                        translated("Invalid e-mail address!"), QMessageBox::Ok, this);
        box.exec();
        return;
    }

    const ProgramIdentity& identity = currentIdentity();
    startSending(
        feedbackFields(identity.applicationCaption, identity.versionText, feedback, email));
}

FeedbackDialog::~FeedbackDialog() {
    // The running request holds its own share of the reply and may use it after the dialog is
    // gone, so it is closed first.
    m_reply->close();
    // sendingEnded will no longer come, and the busy cursor and the filter belong to the
    // application, so they must be taken back here.
    if (m_sending)
        stopWaiting();
}

void FeedbackDialog::startSending(std::vector<std::string> fields) {
    // Up to twice the time-out: the window keeps being drawn meanwhile, but takes
    // no input, so to the user the dialog stays modal and busy.
    m_sending = true;
    // Override cursors form a stack: this one needs exactly one restore, which stopWaiting makes.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // Installed on the application object, the filter also sees the events of the other windows,
    // not just the dialog's.
    qApp->installEventFilter(this);
    try {
        // The sender and the fields are captured by value, so the request needs nothing of the
        // dialog while it runs. The second function carries this only to pass it into the posted
        // call.
        runOnOwnThread([sender = m_sender, fields = std::move(fields)] { return sender(fields); },
                       [reply = m_reply, this](std::exception_ptr failure, bool delivered) {
                           // Any failure of the request means not delivered.
                           const bool done = !failure && delivered;
                           // The call runs only while the dialog lives.
                           reply->post([this, done] { sendingEnded(done); });
                       });
    } catch (...) {
        // When the start itself throws, no reply will follow, so the failure is reported at once
        // and the block is lifted the same way.
        sendingEnded(false);
    }
}

// Undoes the set-up of startSending, once for each request: a second restore could remove a cursor
// that other code has set.
void FeedbackDialog::stopWaiting() {
    m_sending = false;
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
}

bool FeedbackDialog::eventFilter(QObject* watched, QEvent* event) {
    // Returning true drops the event before its receiver gets it.
    if (m_sending && isUserInput(event->type()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void FeedbackDialog::sendingEnded(bool delivered) {
    // Has to come before the message boxes: with the filter still active, their OK button would
    // take neither click nor key.
    stopWaiting();
    // Closed from its title bar meanwhile: there is nobody left to tell.
    if (!isVisible())
        return;
    if (delivered) {
        QMessageBox box(QMessageBox::Information, translated("Success"),
                        translated("Your feedback is received.") + "\r\r" +
                            translated("Thank you!"),
                        QMessageBox::Ok, this);
        box.exec();
        // Closes the dialog only after the box, whose parent it is, has been dismissed.
        accept();
    } else {
        QMessageBox box(QMessageBox::Critical, translated("Failure"),
                        translated("Something went wrong. Your feedback could not be delivered.") +
                            "\r\r" + translated("Please try again later."),
                        QMessageBox::Ok, this);
        box.exec();
    }
}

} // namespace sievegate
