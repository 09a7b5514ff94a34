#include "engine/maker/updatecheck.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "engine/maker/makerhost.h"
#include "engine/maker/postfields.h"
#include "engine/maker/scrambler.h"
#include "engine/maker/systemdescription.h"
#include "engine/maker/tagvalue.h"
#include "engine/maker/updatestore.h"
#include "engine/platform/blanktext.h"
#include "engine/platform/integertext.h"

namespace sievegate {

namespace {

namespace asio = boost::asio;

// After this many accepted answers on one date no request goes out that day;
// the last of them shows no notice.
constexpr int answersPerDay = 5;

// The readable name of an exception's type, for the error log.
std::string kindName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? readable.get() : mangled;
}

// Reads and writes of the store never end the check: a failing read gives the
// default, a failing write is left out.
class StoreAccess {
public:
    explicit StoreAccess(UpdateStore* store) : m_store(store) {}

    std::string text(const char* name) const {
        if (m_store == nullptr)
            return {};
        try {
            return m_store->readText(name).value_or(std::string());
        } catch (const std::exception&) {
            return {};
        }
    }
    int number(const char* name, int fallback) const {
        return parseIntegerText(text(name)).value_or(fallback);
    }
    void write(const char* name, const std::string& value) const {
        if (m_store == nullptr)
            return;
        try {
            m_store->writeText(name, value);
        } catch (const std::exception&) {
        }
    }

private:
    UpdateStore* m_store;
};

bool readsAsWholeNumber(std::string version) {
    std::erase(version, '.');
    return parseIntegerText(version).has_value();
}

std::vector<std::string> checkFields(const UpdateCheckSetup& setup, const std::string& guid,
                                     ErrorLog& errors) {
    std::vector<std::string> fields = {
        "cmd=check",
        "appname=" + setup.applicationCaption,
        "version=" + setup.versionText,
        "os=" + operatingSystemDescription(),
    };
    try {
        fields.push_back("local=" + userLocaleName());
    } catch (const std::exception&) {
        errors.addError("Error: LocaleName2 problem!");
    }
    fields.push_back("guid=" + guid);
    return fields;
}

// Takes an accepted answer: the day's count, the version and download address
// it names, and whether the notice is due.
void acceptAnswer(const UpdateCheckSetup& setup, const StoreAccess& store,
                  const std::string& lastDate, int dayCount, const std::string& answer,
                  UpdateCheckResult& result) {
    const int newCount = lastDate != setup.todayText ? 1 : dayCount + 1;
    store.write(updatestore::lastUpdateCheck, setup.todayText);
    store.write(updatestore::lastUpdateCheckCount, std::to_string(newCount));

    // Only the first two lines are read: the version, then the download address.
    const std::vector<std::string> lines = replyLines(answer);
    if (!lines.empty()) {
        result.latestVersion = tagValue(lines[0], "version");
        store.write(updatestore::currentVersion, result.latestVersion);
    }
    if (lines.size() >= 2) {
        result.downloadAddress = tagValue(lines[1], "url");
        store.write(updatestore::currentUrl,
                    scrambleText(result.downloadAddress, downloadAddressSeed));
    }

    // Any difference counts, not only a newer version: a withdrawn release is
    // replaced by an older one.
    result.updateFound = result.latestVersion != setup.versionText &&
                         readsAsWholeNumber(result.latestVersion) && result.showUpdate == 1 &&
                         (lastDate != setup.todayText || newCount < answersPerDay);
}

} // namespace

asio::awaitable<UpdateCheckResult> runUpdateCheck(UpdateCheckSetup setup, UpdateStore* store) {
    UpdateCheckResult result;
    ErrorLog& errors = result.errors;
    errors.clearErrors();

    std::string guid;
    try {
        if (setup.machineId)
            guid = setup.machineId();
    } catch (const std::exception&) {
        errors.addError("Error: GUID generate problem!");
    }
    if (store == nullptr)
        errors.addError("Error: Registry open problem!");
    const StoreAccess access(store);

    const std::string lastDate = access.text(updatestore::lastUpdateCheck);
    const int dayCount = access.number(updatestore::lastUpdateCheckCount, 0);
    if (const std::string url = access.text(updatestore::currentUrl); !url.empty())
        result.downloadAddress = unscrambleText(url, downloadAddressSeed);
    result.showUpdate = access.number(updatestore::showUpdate, 1);

    if (result.showUpdate == 0)
        co_return result;
    if (setup.todayText == lastDate && dayCount >= answersPerDay)
        co_return result;

    try {
        const std::vector<std::string> fields = checkFields(setup, guid, errors);
        // Over TLS only, and a failure is final: a plain second attempt could be
        // forced by anyone on the path, who would then choose the download
        // address the notice offers.
        const MakerReply reply = co_await postFields(setup.address, fields, setup.timeout);
        if (reply.failed)
            errors.addError("HTTPS Response:\r" + reply.failure);
        if (reply.text.starts_with("ERROR"))
            errors.addError("INVALIDSERVERRESPONSE");
        if (!errors.hasErrors())
            acceptAnswer(setup, access, lastDate, dayCount, reply.text, result);
    } catch (const std::exception& error) {
        errors.addError(kindName(error) + " Error:\r" + error.what());
    }
    co_return result;
}

std::string downloadLinkTarget(std::string_view downloadAddress) {
    std::string lower(downloadAddress.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool web = lower.starts_with("https://") || lower.starts_with("http://");
    const bool clean = std::none_of(downloadAddress.begin(), downloadAddress.end(), isBlankByte);
    return web && clean ? std::string(downloadAddress) : makerHomePage();
}

} // namespace sievegate
