#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/fetch/listfetch.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace sievegate {

class FetchCancel;
class QueuedReply;

// "Load from Address": fetches the text list at an http or https address
// straight from its server, with a progress bar, and hands its text on
// (listFetched), decoded as a list file is; then the dialog closes. A failure
// shows its text in the dialog, which stays open for another address. The
// fetch runs on a thread of its own; closing the dialog cancels it. Shown
// without blocking; frees itself when closed.
class LoadAddressDialog : public QDialog {
    Q_OBJECT
public:
    // limits: those of every fetch from this dialog; by default the settings'
    // time-outs at the moment "Load" is pressed (fetchLimitsFromSettings).
    explicit LoadAddressDialog(QWidget* parent = nullptr,
                               std::optional<ListFetchLimits> limits = std::nullopt);
    ~LoadAddressDialog() override;

    // The settings' connect time-out for each connection and read time-out for
    // each wait, a minute for the whole fetch, and the 64 MiB cap.
    static ListFetchLimits fetchLimitsFromSettings();

    // The address as typed, without blanks around it.
    QString address() const;

signals:
    // The list arrived: its whole text, decoded (UTF-8). The dialog closes next.
    void listFetched(const std::string& text);

private:
    void startLoading();
    void showProgress(std::uint64_t received, std::optional<std::uint64_t> total);
    void loadingEnded(const std::shared_ptr<ListFetchResult>& result);
    void setLoading(bool loading);

    std::optional<ListFetchLimits> m_limits;
    std::shared_ptr<QueuedReply> m_reply;
    std::shared_ptr<FetchCancel> m_cancel; // the fetch under way, if any
    QLineEdit* m_addressEdit = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_loadButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace sievegate
