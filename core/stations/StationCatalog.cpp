#include "core/stations/StationCatalog.h"

const QStringList &StationCodes()
{
    static const QStringList codes = QStringLiteral(
        "alar ambc amco amha amhu ammu ampr amta amte amua aplj aps1 apsa babj babr bail bair bait "
        "batf bavc bele bepa boav bomj braz brft ceeu cefe ceft cesb chpi coam crat cruz cuib eesc "
        "fort gogy goja gour gva1 gval ifsc ilha imbt impz itam jamg maba mabb mabs mana mapa mcl1 "
        "mcla mgbh mgin mgmc mgrp mgub mgv1 mgva msaq mscg msco msdo msdr mtba mtcn mtco mtji mtju "
        "mtnx mtsf mtsr mtvb naus neia onrj ouri paat pait para pasm past pbcg pbjp peaf pepe picr "
        "pifl pisr pitn poal poli pove ppte prcv prgu prma recf riob riod rjcg rnmo rnna rnpf rocd "
        "rogm roji rosa rsal rscl rspe saga salu salv savo scaq scch scfl scla seaj sjrp sjsp smar "
        "spar spbo spc1 spca spdr spfe spfr spja spli sppi sps1 spso sptu ssa1 togu topl uba1 ubat "
        "ube1 uber uepp ufpr varg vico").split(QLatin1Char(' '));
    return codes;
}
