#pragma once

#include <QDialog>
#include <QString>

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QIcon;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace sievegate {

class ChoicePanel;
class QueuedReply;

// Whether text is an e-mail address the feedback dialog accepts.
bool isValidEmailAddress(const QString& text);

// "Send Feedback": the user's opinion, an optional choice of "I like it!" or
// "I dislike it!", and an optional e-mail address, sent to the maker's server.
// Parts by object name: "likePanel", "dislikePanel", "feedbackText",
// "emailEdit", "sendButton".
class FeedbackDialog : public QDialog {
    Q_OBJECT
public:
    // The request that takes the fields to the maker's server, on a thread of
    // its own; true when the server took them.
    using Sender = std::function<boost::asio::awaitable<bool>(std::vector<std::string> fields)>;

    FeedbackDialog(const QIcon& sendPicture, QWidget* parent = nullptr);
    // Never waits for a request under way: its result is then dropped.
    ~FeedbackDialog() override;

    // The Send button's work: checks the input and starts sending. The request
    // runs on a thread of its own; meanwhile the dialog shows the busy cursor
    // and takes no input. Its end tells the user, as a queued call.
    void send();
    bool isSending() const { return m_sending; }

    // The request send() starts; the maker's server unless a test sets another.
    void setSender(Sender sender) { m_sender = std::move(sender); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(ChoicePanel* chosen, ChoicePanel* other);
    void limitText();
    void startSending(std::vector<std::string> fields);
    void stopWaiting();
    // The user learns how sending ended.
    void sendingEnded(bool delivered);

    ChoicePanel* m_like = nullptr;
    ChoicePanel* m_dislike = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLineEdit* m_email = nullptr;
    QPushButton* m_send = nullptr;
    Sender m_sender;
    bool m_sending = false;
    std::shared_ptr<QueuedReply> m_reply;
};

} // namespace sievegate
