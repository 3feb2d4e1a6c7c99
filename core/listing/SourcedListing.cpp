#include "core/listing/RemoteListing.h"

#include <mutex>
#include <optional>

struct FolderLookup::State {
    TransferService &service;
    QList<FolderSource> sources;
    QObject *context = nullptr;
    std::function<void(ListingResult)> done;
    ListingBounds bounds;

    std::mutex mutex;
    TransferService::Id listing = 0;   // the try under way
    bool cancelled = false;
    std::optional<ListingResult> firstUnknown;   // an archive none of whose ways could tell
    std::optional<ListingResult> firstMissing;   // an archive that said it lacks the folder

    explicit State(TransferService &transfers)
        : service(transfers)
    {
    }
};

namespace {

using State = std::shared_ptr<FolderLookup::State>;

void Ask(const State &state, int index);

// The answer of the source at index: the folder, or why the next is asked.
void Answered(const State &state, int index, ListingResult result)
{
    const FolderSource &source = state->sources[index];
    result.folderUrl = source.url;
    bool cancelled = false;
    {
        std::lock_guard lock(state->mutex);
        cancelled = state->cancelled;
    }
    if (result.ok() || cancelled || !WorthAnotherSource(result.transfer)) {
        state->done(std::move(result));
        return;
    }
    int next = index + 1;
    const bool lastWay = next >= state->sources.size() || state->sources[next].group != source.group;
    if (SaysMissing(result.transfer)) {
        // The archive has no such folder: its other ways would say the same.
        while (next < state->sources.size() && state->sources[next].group == source.group)
            ++next;
        if (!state->firstMissing)
            state->firstMissing = result;
    } else if (lastWay && !state->firstUnknown) {
        state->firstUnknown = result;
    }
    if (next < state->sources.size()) {
        Ask(state, next);
        return;
    }
    // No source could list it: unknown is not "missing".
    state->done(std::move(state->firstUnknown ? *state->firstUnknown : *state->firstMissing));
}

void Ask(const State &state, int index)
{
    {
        std::lock_guard lock(state->mutex);
        if (!state->cancelled) {
            state->listing = ListFolder(
                state->service, QUrl(state->sources[index].url), state->context,
                [state, index](ListingResult result) { Answered(state, index, std::move(result)); }, state->bounds);
            return;
        }
    }
    // Cancelled as one try ended (so on done's thread already): the answer is the cancel.
    ListingResult result;
    result.transfer.failure = TransferFailure::Cancelled;
    result.error = FailureReason(result.transfer);
    result.folderUrl = state->sources[index].url;
    state->done(std::move(result));
}

} // namespace

void FolderLookup::cancel()
{
    if (!m_state)
        return;
    TransferService::Id listing = 0;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
        listing = m_state->listing;
    }
    if (listing)
        m_state->service.cancel(listing);
}

FolderLookup ListFolderFromSources(TransferService &service, QList<FolderSource> sources, QObject *context,
                                   std::function<void(ListingResult result)> done, ListingBounds bounds)
{
    // Without a source the address is empty, and the service says why it cannot be listed.
    if (sources.isEmpty())
        sources << FolderSource{};
    FolderLookup lookup;
    lookup.m_state = std::make_shared<FolderLookup::State>(service);
    lookup.m_state->sources = std::move(sources);
    lookup.m_state->context = context;
    lookup.m_state->done = std::move(done);
    lookup.m_state->bounds = std::move(bounds);
    Ask(lookup.m_state, 0);
    return lookup;
}
