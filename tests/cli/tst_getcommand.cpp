// vantolo-get's arguments: what each command line asks for, or why it is refused.
#include "cli/GetCommand.h"
#include "cli/GetOptionTable.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Keeps the list's order, so a row also checks the order the parser gives: "igl,igs" on the
// command line must come out as "igs,igl".
QString Keys(const QList<ProductId> &products)
{
    QStringList texts;
    for (const ProductId product : products)
        texts << Product(product).key;
    return texts.join(u',');
}

// A single day is printed alone and more as first..last(count), as in 2015-12-30..2016-01-02(4);
// the count shows whether the days in between were filled in. The list must not be empty, so the
// commands whose date is optional check that before calling.
QString Days(const QList<QDate> &days)
{
    if (days.size() == 1)
        return days.first().toString(Qt::ISODate);
    return days.first().toString(Qt::ISODate) + u".." + days.last().toString(Qt::ISODate)
        + u'(' + QString::number(days.size()) + u')';
}

// The stations as asked: a list, all, or those near a point.
QString Stations(const GetCommand &c)
{
    // A point is described by the request itself, not by station codes. Five fixed decimals make
    // different notations comparable: 22°40'48''S is 22 + 40/60 + 48/3600, printed as -22.68000.
    if (c.near) {
        QString text = u"perto "_s + QString::number(c.point.latitude, 'f', 5) + u' '
            + QString::number(c.point.longitude, 'f', 5);
        // Zero stands for an option that was not given, so a point with neither count nor radius
        // prints only its coordinates.
        if (c.nearestCount > 0)
            text += u" quantas "_s + QString::number(c.nearestCount);
        if (c.radiusKm > 0)
            text += u" raio "_s + QString::number(c.radiusKm);
        // For the estacoes command Describe adds these words itself, after the date; without the
        // second condition they would appear twice.
        if (c.onlyWithData && c.action != GetCommand::Action::Stations)
            text += u" com dados"_s;
        return text;
    }
    // Both the flag and the full count are needed for "todas", so a flag with an incomplete list
    // is printed code by code and makes the row fail.
    QString text = c.stations.size() == 150 && c.allStations ? u"todas"_s : c.stations.join(u',');
    // Codes the parser could not settle by itself are kept in a list of their own, and are printed
    // apart so that a row can tell the two kinds from each other.
    if (!c.stationsToConfirm.isEmpty())
        text += u" e do mapa "_s + c.stationsToConfirm.join(u',');
    return text;
}

// A command as one line, in the words of the table below.
QString Describe(const ParsedArguments &parsed)
{
    // The prefix lets one expected column hold both outcomes; parse() looks for it to choose how
    // to compare.
    if (!parsed.ok())
        return u"erro: "_s + parsed.error;
    const GetCommand &c = parsed.command;
    QStringList parts;
    // Cases that return make a complete line and have no destination to show. Those that break go
    // on to the shared tail below, which adds the destination and the options on saving.
    switch (c.action) {
    case GetCommand::Action::Help:
        return u"ajuda "_s + c.helpTopic;
    case GetCommand::Action::Version:
        return u"versão"_s;
    case GetCommand::Action::Calendar:
        return u"calendario "_s + c.calendarDate.toString(Qt::ISODate) + (c.json ? u" json"_s : QString());
    case GetCommand::Action::Rbmc:
        parts << u"rbmc"_s << Stations(c) << Days(c.days);
        break;
    case GetCommand::Action::Descriptions:
        parts << u"descritivos"_s << Stations(c);
        // The date is optional for this command, and Days cannot take an empty list.
        if (!c.days.isEmpty())
            parts << Days(c.days);
        break;
    case GetCommand::Action::Stations:
        // The stations are described only for a point, since a plain "estacoes" has no selection
        // to print. The order of the parts is fixed here, whatever the order on the command line.
        parts << u"estacoes"_s;
        if (c.near)
            parts << Stations(c);
        if (!c.days.isEmpty())
            parts << Days(c.days);
        if (c.onlyWithData)
            parts << u"com dados"_s;
        if (c.json)
            parts << u"json"_s;
        return parts.join(u' ');
    case GetCommand::Action::Maps:
        parts << u"mapas"_s << Keys(c.products);
        break;
    case GetCommand::Action::Sp3:
        parts << u"sp3"_s << Keys(c.products) << Days(c.days);
        break;
    case GetCommand::Action::Unpack:
        return u"descompactar "_s + c.files.join(u'|');
    case GetCommand::Action::Session:
        // No row in the table asks for this action.
        return u"sessao "_s + Stations(c);
    }
    // The tail has a fixed order: rinex3, descompactar, the destination, sobrescrever, then the
    // settings file. Expected texts must follow it, even where the command line gives the options
    // in another order.
    if (c.rinex3)
        parts << u"rinex3"_s;
    if (c.unpack)
        parts << u"descompactar"_s;
    parts << u"em "_s + c.destination;
    if (c.overwrite)
        parts << u"sobrescrever"_s;
    if (!c.configFile.isEmpty())
        parts << u"configuração "_s + c.configFile;
    return parts.join(u' ');
}

} // namespace

// Qt Test runs each private slot as a test and takes a slot with the suffix _data as the source of
// rows for the test of the same name.
class TestGetCommand : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void everyCommandHasItsHelp_data();
    void everyCommandHasItsHelp();
    void manualPageFollowsTheOptionTable();
};

// Each row pairs a command line with the text Describe must give for it. The accepted lines come
// first, then mostly refusals, with a few accepted neighbours beside them to mark where the limit
// lies.
void TestGetCommand::parse_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("expected");   // a description, or "erro: " and the start of the message

    // The arguments are read as UTF-8 because some rows hold accents or a degree sign.
    const auto row = [](const char *name, const char *arguments, const QString &expected) {
        QTest::newRow(name) << QString::fromUtf8(arguments) << expected;
    };

    // What a command line asks for.
    row("rbmc one day", "rbmc --estacoes alar,vico --data 2016-09-01 --destino /d",
        u"rbmc alar,vico 2016-09-01 em /d"_s);
    row("stations in any case and order, catalog order kept", "rbmc --estacoes VICO,Alar,gva1 --data 2016-09-01 --destino /d",
        u"rbmc alar,gva1,vico 2016-09-01 em /d"_s);
    // The quotes keep the blanks inside one argument. Items are trimmed, the empty one is dropped
    // and the second alar is merged with the first.
    row("blanks and empty items in the list", "rbmc --estacoes=\" alar, ,vico,alar\" --data 2016-09-01 --destino /d",
        u"rbmc alar,vico 2016-09-01 em /d"_s);
    row("all stations", "rbmc --todas --data 2016-09-01 --destino /d", u"rbmc todas 2016-09-01 em /d"_s);
    // 2016 is a leap year, so January to August make 244 days and day 245 is 1 September.
    row("day of year", "rbmc --estacoes alar --dia 245 --ano 2016 --destino /d", u"rbmc alar 2016-09-01 em /d"_s);
    row("day of year with zeros", "rbmc --estacoes alar --dia 005 --ano 2016 --destino /d",
        u"rbmc alar 2016-01-05 em /d"_s);
    row("day 366 of a leap year", "rbmc --estacoes alar --dia 366 --ano 2016 --destino /d",
        u"rbmc alar 2016-12-31 em /d"_s);
    // The four days are 30 and 31 December and 1 and 2 January, so the range must carry over into
    // the new year.
    row("range over a year's end", "rbmc --estacoes alar --de 2015-12-30 --ate 2016-01-02 --destino /d",
        u"rbmc alar 2015-12-30..2016-01-02(4) em /d"_s);
    row("range of one day", "rbmc --estacoes alar --de 2016-02-29 --ate 2016-02-29 --destino /d",
        u"rbmc alar 2016-02-29 em /d"_s);
    row("options with =", "rbmc --estacoes=alar --data=2016-09-01 --destino=/d --sobrescrever",
        u"rbmc alar 2016-09-01 em /d sobrescrever"_s);
    row("destination with blanks kept", "rbmc --estacoes alar --data 2016-09-01 --destino=\"/a b/\"",
        u"rbmc alar 2016-09-01 em /a b/"_s);
    row("descriptions", "descritivos --estacoes ALAR,VICO --destino /d", u"descritivos alar,vico em /d"_s);
    row("maps by default all three", "mapas --destino /d", u"mapas kmz,pdf,png em /d"_s);
    row("maps in list order", "mapas --tipos PNG,kmz --destino /d", u"mapas kmz,png em /d"_s);
    row("sp3 by date", "sp3 --produtos igl,igs --data 2016-09-01 --destino /d", u"sp3 igs,igl 2016-09-01 em /d"_s);
    // Week 1912, day 4 is 1912 × 7 + 4 = 13388 days after 1980-01-06, which gives 2016-09-01, the
    // date used in most other rows.
    row("sp3 by GPS week and day", "sp3 --produtos igr --semana 1912 --dia-semana 4 --destino /d",
        u"sp3 igr 2016-09-01 em /d"_s);
    row("sp3 week 0 day 0 is the epoch", "sp3 --produtos igs --semana 0 --dia-semana 0 --destino /d",
        u"sp3 igs 1980-01-06 em /d"_s);
    row("sp3 clocks after the orbits", "sp3 --produtos clk,igs --data 2016-09-01 --destino /d",
        u"sp3 igs,clk 2016-09-01 em /d"_s);
    row("sp3 range", "sp3 --produtos igs,igr,igu,igl --de 2016-09-03 --ate 2016-09-04 --destino /d",
        u"sp3 igs,igr,igu,igl 2016-09-03..2016-09-04(2) em /d"_s);
    row("calendar by date", "calendario 2016-09-01", u"calendario 2016-09-01"_s);
    // The calendar accepts a date before the GPS epoch, while sp3 refuses one further below.
    row("calendar before the GPS epoch", "calendario 1979-12-30", u"calendario 1979-12-30"_s);
    row("calendar by GPS day, json", "calendario --semana 1912 --dia-semana 4 --json", u"calendario 2016-09-01 json"_s);
    row("settings file", "mapas --destino /d --config /t.conf", u"mapas kmz,pdf,png em /d configuração /t.conf"_s);
    row("help", "--help", u"ajuda "_s);
    row("short help", "-h", u"ajuda "_s);
    // --tipos does not belong to rbmc and would be refused by itself, but the request for help is
    // answered first.
    row("help of a command wins over bad options", "rbmc --tipos x --help", u"ajuda rbmc"_s);
    row("version", "--version", u"versão"_s);
    row("rbmc near a point, the nearest", "rbmc --perto -22.68,-45.00 --quantas 3 --data 2016-09-01 --destino /d",
        u"rbmc perto -22.68000 -45.00000 quantas 3 2016-09-01 em /d"_s);
    row("rbmc near a point in DMS, a radius, with data",
        "rbmc --perto \"22°40'48''S 45°00'00''W\" --raio 150 --so-com-dados --dia 245 --ano 2016 --destino /d",
        u"rbmc perto -22.68000 -45.00000 raio 150 com dados 2016-09-01 em /d"_s);
    // With "=" the value is joined to the option. Other rows give --perto a separate value that
    // starts with a minus sign, which must be taken as a value too.
    row("descriptions near a point", "descritivos --perto=-3.1,-60 --quantas 2 --destino /d",
        u"descritivos perto -3.10000 -60.00000 quantas 2 em /d"_s);
    row("stations", "estacoes", u"estacoes"_s);
    // Here the comma is the decimal mark and the blank separates the coordinates, whereas in
    // "-3.1,-60" the comma separates them. The radius 80,5 is likewise read as 80.5.
    row("stations near, radius with a comma, data, json",
        "estacoes --perto \"-22,68 -45,00\" --raio 80,5 --data 2016-09-01 --so-com-dados --json",
        u"estacoes perto -22.68000 -45.00000 raio 80.5 2016-09-01 com dados json"_s);
    // Neither count nor radius is required here, since estacoes can list every station by
    // distance; rbmc with only a point is refused below.
    row("stations near, all of them by distance", "estacoes --perto 10,20",
        u"estacoes perto 10.00000 20.00000"_s);

    // Usage errors.
    row("nothing", "", u"erro: falta o comando"_s);
    row("unknown command", "baixar", u"erro: comando desconhecido: baixar"_s);
    row("unknown program option", "--verbose", u"erro: opção desconhecida: --verbose"_s);
    row("option of another command", "rbmc --tipos kmz --estacoes alar --data 2016-09-01 --destino /d",
        u"erro: opção desconhecida para rbmc: --tipos"_s);
    row("json is for the calendar", "sp3 --produtos igs --data 2016-09-01 --destino /d --json",
        u"erro: opção desconhecida para sp3: --json"_s);
    // An accepted line among the errors: rjni has the form of a station code, so it is set aside
    // for confirmation, while xy-z in the next row is refused at once.
    row("a code beyond the 150: the map's catalog confirms it before the run",
        "rbmc --estacoes alar,rjni --data 2016-09-01 --destino /d", u"rbmc alar e do mapa rjni 2016-09-01 em /d"_s);
    row("not a station code", "rbmc --estacoes alar,xy-z --data 2016-09-01 --destino /d",
        u"erro: estação desconhecida: xy-z"_s);
    // More than one bad code gives the plural message, which names them in the order typed and in
    // lower case, leaving out the valid alar.
    row("unknown stations", "descritivos --estacoes zzzzz,alar,ALR --destino /d",
        u"erro: estações desconhecidas: zzzzz, alr"_s);
    row("empty station list", "rbmc --estacoes , --data 2016-09-01 --destino /d", u"erro: nenhuma estação"_s);
    row("stations and all", "rbmc --estacoes alar --todas --data 2016-09-01 --destino /d",
        u"erro: use --estacoes ou --todas"_s);
    row("no stations", "descritivos --destino /d", u"erro: escolha as estações"_s);
    row("stations and a point", "rbmc --estacoes alar --perto -1,-2 --quantas 1 --data 2016-09-01 --destino /d",
        u"erro: use --estacoes ou --perto, não as duas"_s);
    row("all and a point", "descritivos --todas --perto -1,-2 --quantas 1 --destino /d",
        u"erro: use --todas ou --perto, não as duas"_s);
    row("a point without how many", "rbmc --perto -1,-2 --data 2016-09-01 --destino /d",
        u"erro: com --perto, diga quantas estações"_s);
    row("count and radius", "estacoes --perto -1,-2 --quantas 2 --raio 5", u"erro: use --quantas ou --raio"_s);
    row("count without a point", "estacoes --quantas 3", u"erro: --quantas e --raio vão com --perto"_s);
    row("radius without a point", "descritivos --raio 30 --destino /d", u"erro: --quantas e --raio vão com --perto"_s);
    row("far without a point", "rbmc --estacoes alar --longe --data 2016-09-01 --destino /d",
        u"erro: --longe vai com --perto"_s);
    row("a place name as point", "estacoes --perto \"São Paulo\"", u"erro: ponto inválido em --perto"_s);
    // The expected text stops inside the parenthesis: it checks that the latitude is blamed
    // without fixing the rest of the message.
    row("latitude beyond 90", "estacoes --perto 95.5,10", u"erro: ponto inválido em --perto: \"95.5,10\" (latitude"_s);
    row("radius zero", "estacoes --perto -1,-2 --raio 0", u"erro: raio inválido em --raio: \"0\""_s);
    row("radius not a number", "estacoes --perto -1,-2 --raio dez", u"erro: raio inválido em --raio"_s);
    row("count zero", "rbmc --perto -1,-2 --quantas 0 --data 2016-09-01 --destino /d",
        u"erro: número de estações inválido em --quantas: \"0\""_s);
    // The filter on data needs exactly one day. This row and the next two refuse it with no date,
    // with a range of two days and for the sheets without a date; the row after them shows an
    // accepted use.
    row("with data needs a date", "estacoes --so-com-dados", u"erro: --so-com-dados vai com --data"_s);
    row("with data over a range", "rbmc --perto -1,-2 --quantas 1 --so-com-dados --de 2016-09-01 --ate 2016-09-02 --destino /d",
        u"erro: --so-com-dados pede um só dia"_s);
    row("sheets with data need their day", "descritivos --estacoes alar --so-com-dados --destino /d",
        u"erro: --so-com-dados e --data vão juntas"_s);
    row("sheets of the stations with data that day",
        "descritivos --perto -22.9,-47.06 --quantas 2 --so-com-dados --data 2016-09-01 --destino /d",
        u"descritivos perto -22.90000 -47.06000 quantas 2 com dados 2016-09-01 em /d"_s);
    row("stations take no destination", "estacoes --destino /d", u"erro: opção desconhecida para estacoes: --destino"_s);
    row("no date", "rbmc --estacoes alar --destino /d", u"erro: falta a data"_s);
    row("date and range", "rbmc --estacoes alar --data 2016-09-01 --de 2016-09-01 --ate 2016-09-02 --destino /d",
        u"erro: use só uma forma de data"_s);
    row("date and day of year", "rbmc --estacoes alar --data 2016-09-01 --dia 245 --ano 2016 --destino /d",
        u"erro: use só uma forma de data"_s);
    row("sp3 date and GPS week", "sp3 --produtos igs --data 2016-09-01 --semana 1912 --dia-semana 4 --destino /d",
        u"erro: use só uma forma de data"_s);
    row("day without year", "rbmc --estacoes alar --dia 245 --destino /d", u"erro: --dia e --ano vão juntas"_s);
    row("range without end", "rbmc --estacoes alar --de 2016-09-01 --destino /d", u"erro: --de e --ate vão juntas"_s);
    row("week without day", "sp3 --produtos igs --semana 1912 --destino /d",
        u"erro: --semana e --dia-semana vão juntas"_s);
    row("range backwards", "rbmc --estacoes alar --de 2016-09-02 --ate 2016-09-01 --destino /d",
        u"erro: o período termina antes de começar"_s);
    // 2015 is not a leap year; the range row above accepts 2016-02-29.
    row("no such day", "rbmc --estacoes alar --data 2015-02-29 --destino /d", u"erro: data inválida: \"2015-02-29\""_s);
    row("day first", "rbmc --estacoes alar --data 01/09/2016 --destino /d", u"erro: data inválida: \"01/09/2016\""_s);
    row("short date", "rbmc --estacoes alar --data 2016-9-1 --destino /d", u"erro: data inválida"_s);
    row("bad range end", "sp3 --produtos igs --de 2016-09-01 --ate 2016-13-01 --destino /d",
        u"erro: data inválida: \"2016-13-01\""_s);
    // The same day number is accepted above for 2016, so the limit must depend on the year.
    row("day 366 of a common year", "rbmc --estacoes alar --dia 366 --ano 2015 --destino /d",
        u"erro: dia do ano inválido: \"366\""_s);
    row("day 0", "rbmc --estacoes alar --dia 0 --ano 2016 --destino /d", u"erro: dia do ano inválido"_s);
    row("year of two digits", "rbmc --estacoes alar --dia 245 --ano 16 --destino /d", u"erro: ano inválido"_s);
    row("GPS day 7", "sp3 --produtos igs --semana 1912 --dia-semana 7 --destino /d",
        u"erro: dia da semana GPS inválido"_s);
    // "-1" is taken as the option's value and then refused for its range, rather than being
    // reported as an unknown option.
    row("negative GPS week", "calendario --semana -1 --dia-semana 0", u"erro: semana GPS inválida"_s);
    // The first day alone is enough for the refusal, although the range ends after the epoch of
    // 1980-01-06.
    row("sp3 before the GPS epoch", "sp3 --produtos igs --de 1980-01-05 --ate 1980-01-07 --destino /d",
        u"erro: data anterior ao início do tempo GPS"_s);
    row("unknown product", "sp3 --produtos igs,xyz --data 2016-09-01 --destino /d",
        u"erro: valor desconhecido em --produtos: xyz"_s);
    row("no products", "sp3 --data 2016-09-01 --destino /d", u"erro: escolha os produtos com --produtos"_s);
    row("unknown map type", "mapas --tipos kmz,jpg --destino /d", u"erro: valor desconhecido em --tipos: jpg"_s);
    row("no destination", "mapas", u"erro: falta a pasta de destino"_s);
    row("empty destination", "mapas --destino=", u"erro: a pasta de destino está vazia"_s);
    row("blank destination", "mapas --destino=\"   \"", u"erro: a pasta de destino está vazia"_s);
    // A following option is not swallowed as the value; otherwise the destination would become a
    // folder called "--sobrescrever".
    row("value forgotten", "mapas --destino --sobrescrever", u"erro: a opção --destino precisa de um valor"_s);
    row("value at the end", "mapas --destino", u"erro: a opção --destino precisa de um valor"_s);
    row("value on a flag", "mapas --destino /d --sobrescrever=sim", u"erro: a opção --sobrescrever não leva valor"_s);
    row("option twice", "mapas --destino /d --destino /e", u"erro: a opção --destino foi dada mais de uma vez"_s);
    row("stray argument", "mapas --destino /d extra", u"erro: argumento inesperado: extra"_s);
    row("calendar date and GPS day", "calendario 2016-09-01 --semana 1912 --dia-semana 4",
        u"erro: use uma data ou --semana com --dia-semana"_s);
    row("calendar without a date", "calendario --json", u"erro: falta a data"_s);
    row("calendar with two dates", "calendario 2016-09-01 2016-09-02", u"erro: argumento inesperado: 2016-09-02"_s);
    row("RINEX 3 days unpacked", "rbmc --estacoes alar --data 2024-01-05 --rinex3 --descompactar --destino /d",
        u"rbmc alar 2024-01-05 rinex3 descompactar em /d"_s);
    row("orbits unpacked", "sp3 --produtos igs --data 2016-09-01 --descompactar --destino /d",
        u"sp3 igs 2016-09-01 descompactar em /d"_s);
    // After "--" everything is a file name, so "-b.gz" is not read as an option. Describe joins
    // the files with "|" to show where each one ends.
    row("unpacking files, one named like an option", "descompactar a.zip -- -b.gz", u"descompactar a.zip|-b.gz"_s);
    row("unpacking without a file", "descompactar", u"erro: falta o arquivo"_s);
    row("RINEX 3 of the sheets", "descritivos --todas --rinex3 --destino /d",
        u"erro: opção desconhecida para descritivos: --rinex3"_s);
}

void TestGetCommand::parse()
{
    QFETCH(QString, arguments);
    QFETCH(QString, expected);
    // splitCommand honours double quotes as a command line would, so "/a b/" arrives as one
    // argument. An empty text gives an empty list, which is the case of the missing command.
    const QStringList split = QProcess::splitCommand(arguments);
    const QString described = Describe(ParseGetArguments(split));
    // A refusal is compared only by its beginning, so messages may go on with advice or detail. An
    // accepted command must match in full, so that an unexpected extra part is noticed.
    if (expected.startsWith(u"erro: "))
        QVERIFY2(described.startsWith(expected), qPrintable(described));
    else
        QCOMPARE(described, expected);
}

void TestGetCommand::everyCommandHasItsHelp_data()
{
    QTest::addColumn<QString>("command");
    for (const char *command : {"rbmc", "descritivos", "mapas", "sp3", "calendario", "estacoes"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

void TestGetCommand::everyCommandHasItsHelp()
{
    QFETCH(QString, command);
    // The line break and two blanks tie the name to the start of an entry in the general help, and
    // the blank after it keeps a longer name from matching.
    QVERIFY(GetHelpText(QString()).contains(u"\n  "_s + command + u' '));
    QVERIFY(GetHelpText(command).startsWith(u"Uso: vantolo-get "_s + command + u' '));
    // Every option the help names is one the command takes.
    static const QRegularExpression option(QStringLiteral("--[a-z0-9-]+"));
    // The options are gathered from the help text itself, so one added there is tested without a
    // change here.
    for (const QRegularExpressionMatch &match : option.globalMatch(GetHelpText(command))) {
        const QString name = match.captured();
        if (name == u"--help")
            continue;
        // The option is given without its value or the others it needs, so an error is expected
        // for many of them. Only a refusal as unknown shows that the help names an option the
        // command does not take.
        const ParsedArguments parsed = ParseGetArguments({command, name});
        QVERIFY2(!parsed.error.startsWith(u"opção desconhecida"), qPrintable(name + u": "_s + parsed.error));
    }
}

// The manual page is written by hand; it names every option of the table
// with the table's argument, and no option the table lacks.
void TestGetCommand::manualPageFollowsTheOptionTable()
{
    QFile file(QStringLiteral(VANTOLO_MANPAGE_SOURCE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    // The page writes each hyphen as "\-". The replacement comes before the escaping so that the
    // added backslashes are also matched literally: --dia-semana is sought as \-\-dia\-semana.
    const auto troff = [](QString text) { return QRegularExpression::escape(text.replace(u'-', u"\\-"_s)); };
    for (const OptionRow &option : GetOptions()) {
        const QString name = QString::fromLatin1(option.name);
        // An option with an argument is sought as its name, a blank, a quote, a blank and the
        // argument; the closing quote or blank keeps a longer argument from passing. A flag must
        // stand alone on a .B line.
        const QString pattern = option.argument
            ? QString(troff(name) + u" \" "_s + troff(QString::fromLatin1(option.argument)) + u"[\" ]"_s)
            : QString(u"^\\.B "_s + troff(name) + u"$"_s);
        // MultilineOption lets ^ and $ match at each line; without it a flag would be found only
        // if it were the whole page.
        QVERIFY2(QRegularExpression(pattern, QRegularExpression::MultilineOption).match(page).hasMatch(),
                 qPrintable(name + u" is not described as the table has it"_s));
    }
    // The other direction: collects the option names the page mentions. A hyphen is taken only
    // when a letter or digit follows, so a name ends before any punctuation.
    static const QRegularExpression named(QStringLiteral("\\\\-\\\\-([a-z0-9]+(?:\\\\-[a-z0-9]+)*)"));
    for (const QRegularExpressionMatch &match : named.globalMatch(page)) {
        // Turns the page's spelling back into the table's, from dia\-semana to --dia-semana.
        const QString name = u"--"_s + match.captured(1).replace(u"\\-"_s, u"-"_s);
        // These two may stand on the page without being looked up in the table.
        if (name == u"--help" || name == u"--version")
            continue;
        QVERIFY2(FindOption(name), qPrintable(u"the manual page names "_s + name + u", which the table lacks"_s));
    }
    // Each command needs a .B line holding nothing but its name; a mention in running text is not
    // enough.
    for (const CommandRow &command : GetCommands())
        QVERIFY2(page.contains(u"\n.B "_s + QLatin1String(command.name) + u'\n'), command.name);
}

// Creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestGetCommand)
#include "tst_getcommand.moc"
