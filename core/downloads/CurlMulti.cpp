/*
 * Drives one easy handle at a time through a multi handle and finally closes both. The caller
 * keeps multi between transfers, since its connection pool is what lets the next one reuse a
 * login.
 */
#include "core/downloads/CurlMulti.h"

namespace {

constexpr long LogoutTimeoutSeconds = 1;

} // namespace

CURLcode RunCurlTransfer(CURLM *multi, CURL *easy, const std::function<bool()> &isCancelled, int pollMilliseconds)
{
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    // Stays the result when perform or poll itself fails and no transfer result was read.
    CURLcode result = CURLE_FAILED_INIT;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        bool done = false;
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        // Asked only after the finished check, so a transfer that has just ended keeps its own
        // result.
        if (isCancelled && isCancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, pollMilliseconds, nullptr) != CURLM_OK)
            break;
    }
    // Each way out of the loop passes here, leaving easy free to be added again.
    curl_multi_remove_handle(multi, easy);
    return result;
}

void CloseCurlConnections(CURLM *multi, CURL *easy)
{
    if (multi) {
        // The logout waits with the response time-out of the last handle
        // added to the multi handle.
        if (easy) {
            curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, LogoutTimeoutSeconds);
            if (curl_multi_add_handle(multi, easy) == CURLM_OK)
                curl_multi_remove_handle(multi, easy);
        }
        curl_multi_cleanup(multi);
    }
    if (easy)
        curl_easy_cleanup(easy);
}
