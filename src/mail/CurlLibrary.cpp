/*
 * Finds libcurl at run time and hands out its functions as a table of pointers. api() runs load()
 * once, on first use; load() opens the library, looks up the functions and does curl's global
 * set-up. If the library or one function is missing, the table holds local functions that report
 * failure, so callers need not test the pointers for null.
 */
#include "mail/CurlLibrary.h"

#include "support/Log.h"

#include <QLibrary>

#include <cstdarg>

namespace curllib {

namespace {

// Stand-ins for a library that could not be loaded.
CURLcode failGlobalInit(long) { return CURLE_FAILED_INIT; }
CURL *failEasyInit() { return nullptr; }
void failEasyCleanup(CURL *) {}
CURLcode failSetopt(CURL *, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode failPerform(CURL *) { return CURLE_FAILED_INIT; }
CURLcode failGetinfo(CURL *, CURLINFO, ...) { return CURLE_FAILED_INIT; }
const char *failStrerror(CURLcode) { return "libcurl (libcurl.so.4, Debian package libcurl4) could not be loaded"; }
curl_slist *failSlistAppend(curl_slist *list, const char *) { return list; }
void failSlistFreeAll(curl_slist *) {}

// Initialised by position: the order must follow the members of Api.
const Api kMissing{failGlobalInit, failEasyInit, failEasyCleanup, failSetopt, failPerform,
                   failGetinfo,    failStrerror, failSlistAppend, failSlistFreeAll};

Api load()
{
    // Never unloaded: its threads and TLS state live to the end of the process.
    static QLibrary library(QStringLiteral("curl"), 4);
    if (!library.load()) {
        tq_log_level(kLogError, "Error: e-mail cannot be sent: libcurl could not be loaded: %@", library.errorString());
        return kMissing;
    }
    Api api{};
    bool complete = true;
    const auto resolve = [&](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
        // One missing function rejects the whole library, so no table with a null pointer gets
        // out.
        complete = complete && slot != nullptr;
    };
    resolve(api.global_init, "curl_global_init");
    resolve(api.easy_init, "curl_easy_init");
    resolve(api.easy_cleanup, "curl_easy_cleanup");
    resolve(api.easy_setopt, "curl_easy_setopt");
    resolve(api.easy_perform, "curl_easy_perform");
    resolve(api.easy_getinfo, "curl_easy_getinfo");
    resolve(api.easy_strerror, "curl_easy_strerror");
    resolve(api.slist_append, "curl_slist_append");
    resolve(api.slist_free_all, "curl_slist_free_all");
    if (!complete) {
        tq_log_level(kLogError, "Error: e-mail cannot be sent: %@ lacks a function Vigilon uses", library.fileName());
        return kMissing;
    }
    // Done before the table is handed out, so no caller can reach easy_init ahead of it.
    api.global_init(CURL_GLOBAL_DEFAULT);
    return api;
}

} // namespace

const Api &api()
{
    // A local static is initialised once even if threads arrive together; the others wait for
    // load() to finish.
    static const Api loaded = load();
    return loaded;
}

} // namespace curllib
