#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Tells from an archive's own structure whether it arrived whole, for a
// server that did not announce the size: a zip must end in its end of
// central directory record, every gzip member must end in a trailer whose
// checksum and length match what it holds. Other files cannot be judged
// and count as whole.
class WholeFileCheck {
public:
    // Picks the check by the file name's extension.
    explicit WholeFileCheck(const QString &fileName);
    ~WholeFileCheck();
    WholeFileCheck(const WholeFileCheck &) = delete;
    WholeFileCheck &operator=(const WholeFileCheck &) = delete;

    void feed(const char *data, qint64 size);
    bool isWhole() const;
    void reset();
    // A gzip's check inflates every byte; a zip's keeps only the last ones.
    bool inflates() const { return m_kind == Kind::Gzip; }

    // A file already on the disk: a non-empty regular file that passes the
    // check of its name; a zip's members must also match their CRC-32.
    static bool isWholeFile(const QString &path);
    // The check of its name alone, without reading a zip's members through:
    // for a reader that checks their CRC-32 itself as it goes.
    static bool endsWhole(const QString &path);

private:
    struct Gzip;
    enum class Kind { None, Zip, Gzip } m_kind = Kind::None;
    QByteArray m_tail;                 // zip: the last bytes seen
    qint64 m_total = 0;
    std::unique_ptr<Gzip> m_gzip;
};
