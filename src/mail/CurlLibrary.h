// libcurl, loaded at the first e-mail rather than at start. The library and the TLS, Kerberos,
// LDAP and SSH libraries it pulls in take about 5 MB of resident memory in a monitor that
// mostly idles and may never send a mail. A library that cannot be loaded makes every call fail
// (CURLE_FAILED_INIT) with the reason logged once.
#pragma once

#include <curl/curl.h>

namespace curllib {

struct Api {
    CURLcode (*global_init)(long flags);
    CURL *(*easy_init)();
    void (*easy_cleanup)(CURL *handle);
    CURLcode (*easy_setopt)(CURL *handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL *handle);
    CURLcode (*easy_getinfo)(CURL *handle, CURLINFO info, ...);
    const char *(*easy_strerror)(CURLcode code);
    curl_slist *(*slist_append)(curl_slist *list, const char *text);
    void (*slist_free_all)(curl_slist *list);
};

// The library's functions; loaded (and curl_global_init called) on the first call.
const Api &api();

} // namespace curllib
