#pragma once

// Network maps as the tests serve them: KML documents and the KMZ archives
// that hold them. Header only; the test links LibArchive.

#include "core/stations/StationInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace StationMapFixture {

// A list of codes as a test writes it.
inline QStringList Codes(std::initializer_list<const char *> codes)
{
    QStringList list;
    for (const char *code : codes)
        list << QString::fromLatin1(code);
    return list;
}

// The codes of stations, in their order.
inline QStringList codesOf(const QList<StationInfo> &stations)
{
    QStringList codes;
    for (const StationInfo &station : stations)
        codes << station.code;
    return codes;
}

struct Entry {
    QString name;
    QByteArray content;
};

// A zip of the entries (deflated, as Google Earth writes a KMZ).
inline QByteArray zipOf(const QList<Entry> &entries)
{
    QByteArray buffer(8 * 1024 * 1024, Qt::Uninitialized);
    size_t used = 0;
    const std::unique_ptr<archive, int (*)(archive *)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(writer.get());
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    if (archive_write_open_memory(writer.get(), buffer.data(), size_t(buffer.size()), &used) != ARCHIVE_OK)
        return {};
    for (const Entry &item : entries) {
        const std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), item.content.size());
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK
            || archive_write_data(writer.get(), item.content.constData(), size_t(item.content.size())) != item.content.size())
            return {};
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return {};
    buffer.truncate(qsizetype(used));
    return buffer;
}

// A KMZ as published: the document, then the pictures it refers to.
inline QByteArray kmzOf(const QByteArray &kml, const QString &kmlName = QStringLiteral("doc.kml"))
{
    return zipOf({{kmlName, kml}, {QStringLiteral("files/rbmc.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)}});
}

// Odd but valid KML: a default namespace and a prefixed one, CDATA, HTML
// in descriptions (in CDATA, and escaped), ExtendedData in both forms,
// blanks and line breaks around coordinates, and placemarks that are no
// station (a line, an office named in lower case, a point without a
// position, a second ALAR).
//   alar  Arapiraca/AL        -9.7498, -36.6533   (HTML table in CDATA)
//   poli  Escola Politécnica, São Paulo/SP  -23.5556, -46.7303  (prefixed, ExtendedData Data)
//   ppte  Presidente Prudente, Presidente Prudente/SP  -22.1199, -51.4085  (escaped HTML, "Cidade/UF")
//   vico  Viçosa/MG           -20.7615, -42.8698   (entities, lines "Key: value")
//   new1  Nova Estação, Natal/RN  -5.8364, -35.2077  (SchemaData, not among the 150)
inline QByteArray oddKml()
{
    return QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2">
<Document>
  <name>RBMC 2024</name>
  <Style id="ativa"><IconStyle><Icon><href>files/rbmc.png</href></Icon></IconStyle></Style>
  <Folder>
    <name>Estações ativas</name>
    <Placemark id="p1">
      <name>ALAR</name>
      <styleUrl>#ativa</styleUrl>
      <description><![CDATA[<table border="1"><tr><th>Município</th><td>Arapiraca</td></tr>
        <tr><th>UF</th><td>AL</td></tr><tr><th>Situação</th><td>Ativa</td></tr></table>]]></description>
      <Point>
        <coordinates>
            -36.6533,-9.7498,263.5
        </coordinates>
      </Point>
    </Placemark>
    <k:Placemark xmlns:k="http://www.opengis.net/kml/2.2">
      <k:name><![CDATA[ POLI ]]></k:name>
      <k:ExtendedData>
        <k:Data name="Nome"><k:displayName>Nome da estação</k:displayName><k:value>Escola Politécnica</k:value></k:Data>
        <k:Data name="Município"><k:value>São Paulo</k:value></k:Data>
        <k:Data name="UF"><k:value>SP</k:value></k:Data>
      </k:ExtendedData>
      <k:Point><k:coordinates> -46.7303 , -23.5556 , 730.0 </k:coordinates></k:Point>
    </k:Placemark>
    <Placemark>
      <name>PPTE - Presidente Prudente</name>
      <description>&lt;p&gt;Cidade/UF: Presidente Prudente/SP&lt;br&gt;Situa&amp;ccedil;&amp;atilde;o: ativa&lt;/p&gt;</description>
      <Point><coordinates>-51.4085,-22.1199</coordinates></Point>
    </Placemark>
    <Placemark>
      <name>vico</name>
      <description><![CDATA[<b>Munic&iacute;pio:</b> Vi&ccedil;osa<br/><b>UF:</b> MG]]></description>
      <gx:balloonVisibility>0</gx:balloonVisibility>
      <Point><altitudeMode>clampToGround</altitudeMode><coordinates>-42.8698,-20.7615,0 </coordinates></Point>
    </Placemark>
    <Placemark>
      <name>NEW1 - Nova Estação</name>
      <ExtendedData><SchemaData schemaUrl="#rbmc">
        <SimpleData name="municipio">Natal</SimpleData><SimpleData name="uf">RN</SimpleData>
      </SchemaData></ExtendedData>
      <MultiGeometry><Point><coordinates>-35.2077,-5.8364</coordinates></Point></MultiGeometry>
    </Placemark>
  </Folder>
  <Folder>
    <name>Outros</name>
    <Placemark><name>Limite da rede</name>
      <LineString><coordinates>-50,-10,0 -40,-10,0</coordinates></LineString></Placemark>
    <Placemark><name>Sede do IBGE</name><Point><coordinates>-43.2,-22.9</coordinates></Point></Placemark>
    <Placemark><name>BRAZ</name><Point><coordinates>sem posição</coordinates></Point></Placemark>
    <Placemark><name>ALAR</name><Point><coordinates>0,0</coordinates></Point></Placemark>
  </Folder>
</Document>
</kml>
)");
}

// A plain KML of one placemark per station: code, name, "city/UF", lat, lon.
struct PlainStation {
    const char *code;
    const char *name;
    const char *city;
    const char *state;
    double latitude;
    double longitude;
};

inline QByteArray plainKml(const QList<PlainStation> &stations)
{
    QByteArray kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n";
    for (const PlainStation &s : stations) {
        kml += QStringLiteral("<Placemark><name>%1</name><ExtendedData>"
                              "<Data name=\"Nome\"><value>%2</value></Data>"
                              "<Data name=\"Município\"><value>%3</value></Data>"
                              "<Data name=\"UF\"><value>%4</value></Data></ExtendedData>"
                              "<Point><coordinates>%5,%6,0</coordinates></Point></Placemark>\n")
                   .arg(QString::fromUtf8(s.code).toUpper(), QString::fromUtf8(s.name), QString::fromUtf8(s.city),
                        QString::fromUtf8(s.state))
                   .arg(s.longitude, 0, 'f', 6)
                   .arg(s.latitude, 0, 'f', 6)
                   .toUtf8();
    }
    return kml + "</Document></kml>\n";
}

// The shape of IBGE's own map (RBMC_2024.kmz holds wms.kml): <name> is the
// code in capitals, the description entity-escaped HTML of one
// <li><strong><span class="atr-name">KEY</span>:</strong> <span
// class="atr-value">VALUE</span></li> per field. ESTACAO is a numeric id
// (or the code, for foreign stations), NM_RBMC the name in capitals.
struct IbgeStation {
    const char *code;
    const char *id;          // ESTACAO
    const char *name;        // NM_RBMC; empty: the field is left out
    const char *city;        // MUNICIPIO
    const char *state;       // UF; empty: the field is left out
    double latitude;
    double longitude;
};

inline QByteArray ibgeKml(const QList<IbgeStation> &stations)
{
    const auto escaped = [](const QString &html) { return html.toHtmlEscaped(); };
    const auto field = [](const char *key, const QString &value) {
        return QStringLiteral("<li><strong><span class=\"atr-name\">%1</span>:</strong> "
                              "<span class=\"atr-value\">%2</span></li>")
            .arg(QLatin1String(key), value);
    };
    QByteArray kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Folder><name>RBMC</name>\n";
    for (const IbgeStation &s : stations) {
        QString html = QStringLiteral("<ul class=\"textattributes\">");
        html += field("ESTACAO", QString::fromUtf8(s.id));
        if (*s.name)
            html += field("NM_RBMC", QString::fromUtf8(s.name));
        html += field("SG_RBMC", QString::fromUtf8(s.code).toUpper());
        html += field("MUNICIPIO", QString::fromUtf8(s.city));
        if (*s.state)
            html += field("UF", QString::fromUtf8(s.state));
        html += field("LATITUDE", QString::number(s.latitude, 'f', 6));
        html += field("LONGITUDE", QString::number(s.longitude, 'f', 6));
        html += field("ALTGEOM", QStringLiteral("730.9"));
        html += field("URL_LINK", QStringLiteral("https://geoftp.ibge.gov.br/x/Descritivo_%1.pdf")
                                      .arg(QString::fromUtf8(s.code).toUpper()));
        html += field("SITUACAO", QStringLiteral("ATIVA"));
        html += QStringLiteral("</ul>");
        kml += QStringLiteral("<Placemark><name>%1</name><description>%2</description>"
                              "<Point><coordinates>%3,%4</coordinates></Point></Placemark>\n")
                   .arg(QString::fromUtf8(s.code).toUpper(), escaped(html))
                   .arg(s.longitude, 0, 'f', 6)
                   .arg(s.latitude, 0, 'f', 6)
                   .toUtf8();
    }
    return kml + "</Folder></Document></kml>\n";
}

} // namespace StationMapFixture
