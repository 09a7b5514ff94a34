#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QIcon;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace sievegate {

class ChoicePanel;

// Whether text is an e-mail address the feedback dialog accepts.
bool isValidEmailAddress(const QString& text);

// "Send Feedback": the user's opinion, an optional choice of "I like it!" or
// "I dislike it!", and an optional e-mail address, sent to the maker's server.
// Parts by object name: "likePanel", "dislikePanel", "feedbackText",
// "emailEdit", "sendButton".
class FeedbackDialog : public QDialog {
    Q_OBJECT
public:
    FeedbackDialog(const QIcon& sendPicture, QWidget* parent = nullptr);

    // The Send button's work: checks the input, sends, and tells the user.
    void send();

private:
    void choose(ChoicePanel* chosen, ChoicePanel* other);
    void limitText();
    // Sends off the main thread and waits, repainting, with input blocked.
    bool deliverWaiting(const std::vector<std::string>& fields);

    ChoicePanel* m_like = nullptr;
    ChoicePanel* m_dislike = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLineEdit* m_email = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace sievegate
