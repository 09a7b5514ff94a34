/*
 * Runs one list fetch at a time from a small dialog and reports its progress and outcome there.
 * startLoading hands the fetch to another thread, whose progress and result come back as calls
 * posted through m_reply to showProgress and loadingEnded. m_cancel is both the handle that stops
 * the fetch and the mark that one is under way: it is set before the thread starts and cleared
 * when the result is taken. Success emits the text and closes the dialog; failure makes the
 * controls usable again.
 */
#include "gui/main/loadaddressdialog.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>

#include "engine/fetch/fetchcancel.h"
#include "engine/maker/requestthread.h"
#include "engine/settings/settingsvalues.h"
#include "gui/maker/queuedreply.h"

namespace sievegate {

namespace {

constexpr int clientWidth = 480;
constexpr int fontPixelSize = 11; // 8 points at 96 dots per inch
constexpr int progressSteps = 1000;
// Without a length, the bar moves on after this many more bytes.
constexpr std::uint64_t unknownLengthStep = 64 * 1024;

// Runs on the fetch's thread: hands on only what moves the bar, so that a
// large list does not fill the dialog's queue with a call per read.
class ProgressFilter {
public:
    explicit ProgressFilter(ListFetchProgress show) : m_show(std::move(show)) {}

    void operator()(std::uint64_t received, std::optional<std::uint64_t> total) {
        // The position on the bar: 500,000 of 2,000,000 bytes is step 250, and so is 501,000,
        // which is held back. Without a total, 100,000 bytes is step 1. A total of zero counts as
        // complete, which also avoids dividing by it.
        const std::uint64_t step = !total        ? received / unknownLengthStep
                                   : *total == 0 ? progressSteps
                                                 : received * progressSteps / *total;
        // The first call must pass even at step 0, which equals the initial m_lastStep; m_started
        // tells the two apart.
        if (m_started && step == m_lastStep)
            return;
        m_started = true;
        m_lastStep = step;
        m_show(received, total);
    }

private:
    ListFetchProgress m_show;
    bool m_started = false;
    std::uint64_t m_lastStep = 0;
};

} // namespace

LoadAddressDialog::LoadAddressDialog(QWidget* parent, std::optional<ListFetchLimits> limits)
    : QDialog(parent), m_limits(limits), m_reply(std::make_shared<QueuedReply>(this)) {
    setObjectName(QStringLiteral("loadAddressDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Load from Address"));
    setModal(false);
    QFont dialogFont = font();
    dialogFont.setPixelSize(fontPixelSize);
    setFont(dialogFont);

    auto* layout = new QVBoxLayout(this);
    auto* addressLabel =
        new QLabel(QStringLiteral("Address of a text list (http or https):"), this);
    addressLabel->setObjectName(QStringLiteral("addressLabel"));
    layout->addWidget(addressLabel);
    m_addressEdit = new QLineEdit(this);
    m_addressEdit->setObjectName(QStringLiteral("addressEdit"));
    m_addressEdit->setPlaceholderText(QStringLiteral("https://"));
    addressLabel->setBuddy(m_addressEdit);
    layout->addWidget(m_addressEdit);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("loadProgress"));
    m_progress->setRange(0, progressSteps);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("loadError"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_error);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_loadButton = new QPushButton(QStringLiteral("Load"), this);
    m_loadButton->setObjectName(QStringLiteral("loadButton"));
    // Enter in the address box loads.
    m_loadButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // A button in a dialog is auto-default and would take the default role from Load while it has
    // the focus.
    m_cancelButton->setAutoDefault(false);
    for (QPushButton* button : {m_loadButton, m_cancelButton}) {
        button->setFixedSize(100, 28);
        row->addWidget(button);
    }
    layout->addLayout(row);

    // Cancel, Esc and the close box all close the dialog, which ends a fetch
    // under way.
    connect(m_loadButton, &QPushButton::clicked, this, &LoadAddressDialog::startLoading);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoadAddressDialog::close);

    // Done after the layout is filled, since the height comes from its size hint; the centring
    // below then uses the final size.
    resize(clientWidth, sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_addressEdit->setFocus();
}

QString LoadAddressDialog::address() const {
    return m_addressEdit->text().trimmed();
}

LoadAddressDialog::~LoadAddressDialog() {
    // The fetch finds nobody to tell; its thread ends on its own.
    m_reply->close();
    // Null unless a fetch is under way.
    if (m_cancel)
        m_cancel->cancel();
}

// Fields not set here keep the defaults of ListFetchLimits.
ListFetchLimits LoadAddressDialog::fetchLimitsFromSettings() {
    const auto settings = currentSettings();
    ListFetchLimits limits;
    limits.connectTimeoutMs = settings->connectionTimeout;
    limits.readTimeoutMs = settings->responseTimeout;
    return limits;
}

void LoadAddressDialog::startLoading() {
    if (m_cancel)
        return; // a fetch is under way
    const std::string address = m_addressEdit->text().trimmed().toStdString();
    // Worked out at each start, so time-outs changed in the settings count from the next press of
    // Load.
    const ListFetchLimits limits = m_limits.value_or(fetchLimitsFromSettings());
    // Shared with the fetch, whose own reference keeps the object alive if the dialog goes first.
    auto cancel = std::make_shared<FetchCancel>();
    m_cancel = cancel;
    setLoading(true);
    // The dialog's pointer is used only inside the posted call, not by the thread that reports
    // progress; the copy of m_reply keeps the reply object alive even after the dialog is
    // destroyed.
    const ListFetchProgress forward = [reply = m_reply, this](std::uint64_t received,
                                                              std::optional<std::uint64_t> total) {
        reply->post([this, received, total] { showProgress(received, total); });
    };
    try {
        runOnOwnThread(
            [address, limits, cancel, progress = ProgressFilter(forward)] {
                return fetchListText(address, limits, progress, cancel);
            },
            [reply = m_reply, this](std::exception_ptr failure, ListFetchResult result) {
                // An exception becomes a result with ok false, so loadingEnded has one path for
                // every kind of failure.
                if (failure) {
                    try {
                        std::rethrow_exception(failure);
                    } catch (const std::exception& error) {
                        result = ListFetchResult{false, {}, error.what()};
                    } catch (...) {
                        result = ListFetchResult{false, {}, "The list could not be loaded."};
                    }
                }
                // Shared, so that a long list is not copied on its way.
                auto shared = std::make_shared<ListFetchResult>(std::move(result));
                reply->post([this, shared] { loadingEnded(shared); });
            });
    } catch (const std::exception& error) {
        // Reached when the start itself throws. This is still the dialog's own thread, so the call
        // is direct; it clears m_cancel, without which Load would do nothing from then on.
        loadingEnded(std::make_shared<ListFetchResult>(ListFetchResult{false, {}, error.what()}));
    }
}

void LoadAddressDialog::showProgress(std::uint64_t received, std::optional<std::uint64_t> total) {
    if (!m_cancel)
        return; // a late call of a fetch that has ended
    if (!total) {
        m_progress->setRange(0, 0); // moving, with no end to show
        return;
    }
    m_progress->setRange(0, progressSteps);
    // 3 MiB of 4 MiB gives 750 of the 1000 steps. The multiplication comes first, as whole-number
    // division would otherwise give 0 until the end.
    m_progress->setValue(*total == 0 ? progressSteps
                                     : static_cast<int>(received * progressSteps / *total));
}

// Clears m_cancel first, so that progress calls arriving later are ignored and Load can start
// again. The controls are enabled before the focus is set, because a disabled box can't take it.
void LoadAddressDialog::loadingEnded(const std::shared_ptr<ListFetchResult>& result) {
    m_cancel.reset();
    setLoading(false);
    if (!result->ok) {
        m_error->setText(QString::fromStdString(result->error));
        m_addressEdit->setFocus();
        // With the old address selected, typing replaces it.
        m_addressEdit->selectAll();
        return;
    }
    // The signal carries a reference into the shared result, so a directly connected slot that
    // needs the text later must keep a copy. Closing comes last because it also frees the dialog.
    emit listFetched(result->text);
    close();
}

// Switches between waiting and ready. While loading, the range 0 to 0 makes the bar show movement
// without a position, until showProgress learns a length. The error text is cleared only at a
// start, so a failure stays readable until the next try.
void LoadAddressDialog::setLoading(bool loading) {
    m_addressEdit->setEnabled(!loading);
    m_loadButton->setEnabled(!loading);
    m_progress->setRange(0, loading ? 0 : progressSteps);
    m_progress->setValue(0);
    if (loading)
        m_error->clear();
}

} // namespace sievegate
