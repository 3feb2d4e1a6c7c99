#pragma once

#include "core/downloads/DownloadJob.h"
#include "core/products/ProductTable.h"
#include "core/settings/AppSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A file of one product, or of the first of several that an archive has:
// its sources are those of each product in turn, and it is stored under
// the name of the archive that had it.
struct ProductChoice {
    ProductChoice(ProductId first, QList<ProductId> orElse = {})
        : product(first)
        , otherwise(std::move(orElse))
    {
    }

    ProductId product;
    QList<ProductId> otherwise;
};

// What a download asks for, as the window's tabs, vantolo-get and a survey
// session give it. PlanJob alone turns it into the files to fetch.
struct JobRequest {
    // In this order; a station's product once per station.
    QList<ProductChoice> products;
    // The list the products were picked from, if any: the pane shows the
    // folder of its first row whichever are picked (for the SP3 products,
    // the IGS week's). Otherwise, the folder of the first product.
    std::optional<ProductList> pickedFrom;
    ProductFields day;
    QStringList stations;       // in the order given
    bool unpack = false;
    QString destination;        // as the user gave it, untrimmed
    // The folder below the destination for a file of these fields (the
    // station's, for a station's product); unset: the destination itself.
    std::function<QString(const ProductFields &file)> subfolder;
};

DownloadJob PlanJob(const AppSettings &settings, const JobRequest &request);
