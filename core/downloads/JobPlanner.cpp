/*
 * Turns a request into a job: the folder address and the files to fetch. PlanJob goes through the
 * products in request order and has PlanChoice build each file. PlanChoice folds a product and its
 * alternatives into one file that carries the sources of them all.
 */
#include "core/downloads/JobPlanner.h"

#include <algorithm>

namespace {

JobFile PlanChoice(const AppSettings &settings, const ProductChoice &choice, const ProductFields &fields)
{
    if (choice.otherwise.isEmpty())
        return PlanFile(settings, choice.product, fields);
    // The first product with a source names the file; the groups of each
    // further product come after those before it.
    JobFile best;
    int groups = 0;
    for (const ProductId product : QList<ProductId>{choice.product} + choice.otherwise) {
        const JobFile file = PlanFile(settings, product, fields);
        // Until a product brings sources, each one replaces the last, so if none has any the last
        // product's file is returned. The sources are cleared because the loop below adds them
        // back.
        if (best.sources.isEmpty()) {
            best = file;
            best.sources.clear();
        }
        int last = 0;
        for (FileSource source : file.sources) {
            last = std::max(last, source.group);
            source.group += groups;
            best.sources << source;
        }
        groups += last;
    }
    return best;
}

} // namespace

DownloadJob PlanJob(const AppSettings &settings, const JobRequest &request)
{
    DownloadJob job;
    job.destinationFolder = request.destination;
    job.unpack = request.unpack;
    const QList<ProductId> listed = request.pickedFrom ? ProductsIn(*request.pickedFrom) : QList<ProductId>();
    if (!listed.isEmpty())
        job.folderUrl = ProductFolderUrl(settings, listed.first(), request.day);
    else if (!request.products.isEmpty())
        job.folderUrl = ProductFolderUrl(settings, request.products.first().product, request.day);
    const auto add = [&](const ProductChoice &choice, const ProductFields &fields) {
        JobFile file = PlanChoice(settings, choice, fields);
        // An unset std::function throws when called, hence the test.
        if (request.subfolder)
            file.subfolder = request.subfolder(fields);
        job.files << file;
    };
    for (const ProductChoice &choice : request.products) {
        // A product that is not per station gives one file even with no stations; a per-station
        // one then gives none. With three stations, one of each kind gives 1 + 3 = 4 files.
        if (!Product(choice.product).perStation) {
            add(choice, request.day);
            continue;
        }
        for (const QString &station : request.stations)
            add(choice, request.day.forStation(station));
    }
    return job;
}
