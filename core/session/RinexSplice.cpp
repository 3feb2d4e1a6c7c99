#include "core/session/RinexSplice.h"

#include "core/files/DiskErrors.h"
#include "core/unpack/UnpackFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

// The header records a processing program reads to know the station: a
// later source that differs in one of them is worth a word.
const char *const WatchedLabels[] = {"MARKER NAME",          "REC # / TYPE / VERS", "ANT # / TYPE",
                                     "ANTENNA: DELTA H/E/N", "APPROX POSITION XYZ", "# / TYPES OF OBSERV",
                                     "SYS / # / OBS TYPES"};

const char *const WatchedWords[] = {"o marcador", "o receptor", "a antena", "a altura da antena",
                                    "a posição aproximada", "os tipos de observação", "os tipos de observação"};

QByteArray LabelOf(const QByteArray &line)
{
    return line.mid(60).trimmed();
}

struct Header {
    QList<QByteArray> lines;   // without line ends, END OF HEADER included
    int version = 0;
    int typesPerSatellite = 0; // RINEX 2: observation types
    double interval = 0.0;
    QByteArray timeSystem = "GPS";
};

struct Epoch {
    QDateTime time;            // invalid for an event record without a time
    int flag = 0;
    QList<QByteArray> lines;   // the whole record, epoch line first
};

class ObservationReader {
public:
    explicit ObservationReader(const QString &path)
        : m_path(path)
        , m_name(QFileInfo(path).fileName())
    {
    }

    // A packed source (a 15-minute piece's .crx.gz) is decoded in memory and
    // named as its decoded file would be.
    // Its text when it was decoded already.
    void useDecoded(QByteArray text)
    {
        m_text = std::move(text);
        m_decoded = true;
    }

    bool open(QString *error)
    {
        if (m_decoded || LooksPacked(m_name)) {
            if (!m_decoded) {
                const UnpackResult unpacked = UnpackInMemory(m_path, &m_text);
                if (!unpacked.ok()) {
                    *error = QStringLiteral("%1: %2").arg(m_name, unpacked.reason);
                    return false;
                }
            }
            m_name = UnpackedName(m_name);
            m_memory.setBuffer(&m_text);
            m_device = &m_memory;
        } else {
            m_file.setFileName(m_path);
            m_device = &m_file;
        }
        if (!m_device->open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(m_name, m_device->errorString());
            return false;
        }
        for (;;) {
            QByteArray line;
            if (!readLine(&line)) {
                *error = QStringLiteral("%1: o cabeçalho não termina").arg(m_name);
                return false;
            }
            m_header.lines << line;
            const QByteArray label = LabelOf(line);
            if (label == "RINEX VERSION / TYPE")
                m_header.version = int(line.left(9).trimmed().toDouble());
            else if (label == "# / TYPES OF OBSERV" && line.left(6).trimmed().size() > 0)
                m_header.typesPerSatellite = line.left(6).trimmed().toInt();
            else if (label == "INTERVAL")
                m_header.interval = line.left(10).trimmed().toDouble();
            else if (label == "TIME OF FIRST OBS" && !line.mid(48, 3).trimmed().isEmpty())
                m_header.timeSystem = line.mid(48, 3).trimmed();
            else if (label == "END OF HEADER")
                break;
        }
        if (m_header.version != 2 && m_header.version != 3 && m_header.version != 4) {
            *error = QStringLiteral("%1: não é uma observação RINEX 2, 3 ou 4").arg(m_name);
            return false;
        }
        if (m_header.version == 2 && m_header.typesPerSatellite <= 0) {
            *error = QStringLiteral("%1: o cabeçalho não diz os tipos de observação").arg(m_name);
            return false;
        }
        return true;
    }

    const Header &header() const { return m_header; }

    // The next record; false at the end. A record that stops short is an error.
    bool next(Epoch *epoch, QString *error)
    {
        recycle(epoch);
        QByteArray *first = nextSlot(epoch);
        do {
            if (!readLine(first))
                return false;
        } while (IsBlank(*first));
        const QByteArray line = *first;   // shares the bytes: the list may grow below
        int count = 0;
        if (m_header.version >= 3) {
            if (!line.startsWith('>'))
                return damaged(error);
            epoch->flag = line.mid(31, 1).toInt();
            count = line.mid(32, 3).trimmed().toInt();
            epoch->time = TimeOf(line.mid(2, 4).toInt(), line.mid(7, 2), line.mid(10, 2), line.mid(13, 2),
                                 line.mid(16, 2), line.mid(18, 11));
            return readLines(count, epoch, error);
        }
        epoch->flag = line.mid(28, 1).toInt();
        count = line.mid(29, 3).trimmed().toInt();
        const int year2 = line.mid(1, 2).trimmed().toInt();
        epoch->time = line.mid(1, 2).trimmed().isEmpty()
            ? QDateTime()
            : TimeOf(year2 < 80 ? 2000 + year2 : 1900 + year2, line.mid(4, 2), line.mid(7, 2), line.mid(10, 2),
                     line.mid(13, 2), line.mid(15, 11));
        if (epoch->flag >= 2 && epoch->flag <= 5)
            return readLines(count, epoch, error);   // special records
        // The satellites beyond twelve go on continuation lines, then each
        // satellite's values, five to a line.
        const int continuation = count > 12 ? (count - 1) / 12 : 0;
        const int perSatellite = (m_header.typesPerSatellite + 4) / 5;
        return readLines(continuation + count * perSatellite, epoch, error);
    }

    QString name() const { return m_name; }

private:
    static QDateTime TimeOf(int year, const QByteArray &month, const QByteArray &day, const QByteArray &hour,
                            const QByteArray &minute, const QByteArray &second)
    {
        const QDate date(year, month.trimmed().toInt(), day.trimmed().toInt());
        const QTime time(hour.trimmed().toInt(), minute.trimmed().toInt());
        if (!date.isValid() || !time.isValid())
            return {};
        const double seconds = second.trimmed().toDouble();
        return QDateTime(date, time, QTimeZone::utc()).addMSecs(qint64(std::llround(seconds * 1000.0)));
    }

    bool readLines(int count, Epoch *epoch, QString *error)
    {
        for (int i = 0; i < count; ++i) {
            if (!readLine(nextSlot(epoch))) {
                *error = QStringLiteral("%1: arquivo truncado (linha %2)").arg(name()).arg(m_lineNumber);
                return false;
            }
        }
        return true;
    }

    bool damaged(QString *error)
    {
        *error = QStringLiteral("%1: registro de época danificado (linha %2)").arg(name()).arg(m_lineNumber);
        return false;
    }

    static bool IsBlank(const QByteArray &line)
    {
        return std::all_of(line.cbegin(), line.cend(), [](char c) { return std::isspace(uchar(c)); });
    }

    // The epoch's lines go back to the spares, their buffers kept for the
    // next record's: reading allocates nothing once the lines are as long.
    void recycle(Epoch *epoch)
    {
        while (!epoch->lines.isEmpty())
            m_spare.append(epoch->lines.takeLast());
    }

    QByteArray *nextSlot(Epoch *epoch)
    {
        epoch->lines.append(m_spare.isEmpty() ? QByteArray() : m_spare.takeLast());
        return &epoch->lines.last();
    }

    // The next line into line's own buffer, without its end: up to 4095
    // bytes, a longer line going on as the next (as QIODevice::readLine(4096)).
    bool readLine(QByteArray *line)
    {
        constexpr qsizetype Longest = 4095;
        line->resize(0);
        bool any = false;
        while (line->size() < Longest) {
            if (m_at == m_end && !fill())
                break;
            any = true;
            const char *start = m_buffer.constData() + m_at;
            const qsizetype room = std::min<qsizetype>(m_end - m_at, Longest - line->size());
            const char *end = static_cast<const char *>(std::memchr(start, '\n', size_t(room)));
            const qsizetype take = end ? end - start + 1 : room;
            line->append(start, take);
            m_at += take;
            if (end)
                break;
        }
        if (!any)
            return false;
        ++m_lineNumber;
        while (line->endsWith('\n') || line->endsWith('\r'))
            line->chop(1);
        return true;
    }

    bool fill()
    {
        if (m_buffer.isEmpty())
            m_buffer.resize(256 * 1024);
        m_at = 0;
        m_end = qMax<qint64>(0, m_device->read(m_buffer.data(), m_buffer.size()));
        return m_end > 0;
    }

    QString m_path;
    QString m_name;
    QFile m_file;
    QByteArray m_text;             // a packed source, decoded
    bool m_decoded = false;
    QBuffer m_memory;
    QIODevice *m_device = nullptr;
    QByteArray m_buffer;           // read ahead of the lines
    qsizetype m_at = 0;
    qsizetype m_end = 0;
    QList<QByteArray> m_spare;     // buffers of the record before
    Header m_header;
    qint64 m_lineNumber = 0;
};

QByteArray HeaderRecord(const QByteArray &content, const char *label)
{
    return content.leftJustified(60, ' ', true) + label;
}

QByteArray TimeRecord(const QDateTime &time, const QByteArray &system, const char *label)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    const double seconds = clock.second() + clock.msec() / 1000.0;
    return HeaderRecord(QString::asprintf("%6d%6d%6d%6d%6d%13.7f     %-3s", date.year(), date.month(), date.day(),
                                          clock.hour(), clock.minute(), seconds, system.constData())
                            .toLatin1(),
                        label);
}

// The seconds of the time within its day, as multiples of the interval count them.
qint64 MsOfDay(const QDateTime &time)
{
    return time.time().msecsSinceStartOfDay();
}

bool OnInterval(const QDateTime &time, int intervalSeconds)
{
    const qint64 step = qint64(intervalSeconds) * 1000;
    const qint64 off = MsOfDay(time) % step;
    return off < 5 || step - off < 5;
}

// The spacing of the epochs kept: every epoch of the files at their own
// interval, or those on the interval asked for, which lie on both (30 s
// data asked at 10 s stays 30 s apart). Zero when the files do not say
// theirs: it is then measured.
double WrittenSpacing(int intervalSeconds, double filesInterval)
{
    const qint64 own = std::llround(filesInterval * 1000.0);
    if (intervalSeconds <= 0)
        return own > 0 ? filesInterval : 0.0;
    if (own <= 0)
        return 0.0;
    return std::lcm(qint64(intervalSeconds) * 1000, own) / 1000.0;
}

QString FinerIntervalWarning(int intervalSeconds, double written)
{
    return QStringLiteral("o intervalo de %1 s é mais fino que o dos arquivos: as épocas gravadas ficam a %2 s")
        .arg(intervalSeconds)
        .arg(QString::number(written));
}

// Why writing to file failed, a full disk in the words every writer uses
// (Qt tells it apart on Linux; elsewhere the disk's free space says it).
QString WriteFailure(const QString &path, const QFileDevice &file)
{
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    const bool full = file.error() == QFileDevice::ResourceError
        || (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < 4096);
    return QStringLiteral("%1: %2").arg(path, full ? DiskFullReason() : file.errorString());
}

} // namespace

struct ObservationSplice::State {
    SpliceRequest request;
    SpliceResult result;
    QTemporaryFile body;
    Header first;
    QString firstName;     // the first source's, as its messages name it
    double step = 0.0;     // seconds between the epochs the file should hold
    QDateTime lastWritten;
    bool inside = false;   // the last observations read lay within the session
    qsizetype added = 0;
    bool stopped = false;  // failed, or finished
};

ObservationSplice::ObservationSplice(SpliceRequest request)
    : d(std::make_unique<State>())
{
    d->request = std::move(request);
    if (d->request.sources.isEmpty()) {
        d->result.error = QStringLiteral("nenhum arquivo para emendar");
        d->stopped = true;
    }
}

ObservationSplice::~ObservationSplice() = default;

qsizetype ObservationSplice::added() const
{
    return d->added;
}

bool ObservationSplice::addNext()
{
    return addNext(std::nullopt);
}

bool ObservationSplice::addNextDecoded(QByteArray text)
{
    return addNext(std::optional<QByteArray>(std::move(text)));
}

bool ObservationSplice::addNext(std::optional<QByteArray> decoded)
{
    State &st = *d;
    if (st.stopped || st.added >= st.request.sources.size())
        return false;
    const SpliceRequest &request = st.request;
    SpliceResult &result = st.result;
    const qsizetype s = st.added++;
    const auto stop = [&st] {
        st.stopped = true;
        return false;
    };
    if (s == 0) {
        // Made with the first source, not before: the folder may not be there yet.
        const QString folder = QFileInfo(request.outputPath).absolutePath();
        st.body.setFileTemplate(folder + QStringLiteral("/.vantolo-sessao-XXXXXX"));
        if (!st.body.open()) {
            result.error = QStringLiteral("%1: %2").arg(folder, st.body.errorString());
            return stop();
        }
    }
    ObservationReader reader(request.sources[s]);
    if (decoded)
        reader.useDecoded(std::move(*decoded));
    if (!reader.open(&result.error))
        return stop();
    if (s == 0) {
        st.first = reader.header();
        st.firstName = reader.name();
        result.version = st.first.version;
        st.step = WrittenSpacing(request.intervalSeconds, st.first.interval);
        if (request.intervalSeconds > 0 && st.step > request.intervalSeconds)
            result.warnings << FinerIntervalWarning(request.intervalSeconds, st.step);
    } else {
        const Header &first = st.first;
        if ((reader.header().version >= 3) != (first.version >= 3)) {
            result.error = QStringLiteral("%1 é RINEX %2, e %3 é RINEX %4: não se emendam")
                               .arg(reader.name())
                               .arg(reader.header().version)
                               .arg(st.firstName)
                               .arg(first.version);
            return stop();
        }
        for (int w = 0; w < int(std::size(WatchedLabels)); ++w) {
            QList<QByteArray> mine;
            QList<QByteArray> theirs;
            for (const QByteArray &line : std::as_const(first.lines)) {
                if (LabelOf(line) == WatchedLabels[w])
                    mine << line.left(60).trimmed();
            }
            for (const QByteArray &line : reader.header().lines) {
                if (LabelOf(line) == WatchedLabels[w])
                    theirs << line.left(60).trimmed();
            }
            const QString warning = QStringLiteral("%1 muda %2 em relação a %3")
                                        .arg(reader.name(), QString::fromUtf8(WatchedWords[w]), st.firstName);
            if (mine != theirs && !result.warnings.contains(warning))
                result.warnings << warning;
        }
    }
    Epoch epoch;
    QString error;
    while (reader.next(&epoch, &error)) {
        const bool event = epoch.flag >= 2 && epoch.flag <= 5;
        bool keep;
        if (event) {
            // Events go with the observations around them.
            keep = epoch.time.isValid() ? epoch.time >= request.start && epoch.time <= request.end : st.inside;
        } else {
            st.inside = epoch.time.isValid() && epoch.time >= request.start && epoch.time <= request.end;
            keep = st.inside && (!st.lastWritten.isValid() || epoch.time > st.lastWritten)
                && (request.intervalSeconds <= 0 || OnInterval(epoch.time, request.intervalSeconds));
        }
        if (!keep)
            continue;
        for (const QByteArray &line : std::as_const(epoch.lines)) {
            if (st.body.write(line) < 0 || !st.body.putChar('\n')) {
                result.error = WriteFailure(request.outputPath, st.body);
                return stop();
            }
        }
        if (event)
            continue;
        if (st.step <= 0.0 && st.lastWritten.isValid()) {
            st.step = st.lastWritten.msecsTo(epoch.time) / 1000.0;
            if (request.intervalSeconds > 0 && st.step > request.intervalSeconds)
                result.warnings << FinerIntervalWarning(request.intervalSeconds, st.step);
        }
        if (st.lastWritten.isValid() && st.step > 0.0 && st.lastWritten.msecsTo(epoch.time) > 2000.0 * st.step)
            result.gaps.append({st.lastWritten, epoch.time});
        if (!result.first.isValid())
            result.first = epoch.time;
        st.lastWritten = epoch.time;
        ++result.epochs;
    }
    if (!error.isEmpty()) {
        result.error = error;
        return stop();
    }
    return true;
}

SpliceResult ObservationSplice::finish()
{
    while (addNext()) {
    }
    State &st = *d;
    const SpliceRequest &request = st.request;
    SpliceResult &result = st.result;
    if (!result.ok())
        return result;
    st.stopped = true;
    const Header &first = st.first;
    const double step = st.step;
    result.last = st.lastWritten;
    result.interval = step;
    if (result.epochs == 0) {
        result.error = QStringLiteral("nenhuma época dos arquivos cai na sessão");
        return result;
    }
    // The session's ends: an epoch missing there is a gap too.
    if (step > 0.0) {
        if (request.start.msecsTo(result.first) > 1000.0 * step)
            result.gaps.prepend({request.start, result.first});
        if (result.last.msecsTo(request.end) > 1000.0 * step)
            result.gaps.append({result.last, request.end});
        const qint64 stepMs = qint64(std::llround(step * 1000.0));
        const QDateTime midnight(request.start.date(), QTime(0, 0), QTimeZone::utc());
        const qint64 from = (midnight.msecsTo(request.start) + stepMs - 1) / stepMs;
        const qint64 to = midnight.msecsTo(request.end) / stepMs;
        result.expected = qMax<qint64>(0, to - from + 1);
    }

    // The first source's header, with the times and interval of the file written.
    QSaveFile out(request.outputPath);
    if (!out.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("%1: %2").arg(request.outputPath, out.errorString());
        return result;
    }
    QByteArray header;
    for (const QByteArray &line : std::as_const(first.lines)) {
        const QByteArray label = LabelOf(line);
        if (label == "TIME OF FIRST OBS" || label == "TIME OF LAST OBS" || label == "INTERVAL")
            continue;
        if (label == "END OF HEADER") {
            header += HeaderRecord(QString::asprintf("SPLICED BY VANTOLO FROM %d FILE%s", int(request.sources.size()),
                                                     request.sources.size() == 1 ? "" : "S")
                                       .toLatin1(),
                                   "COMMENT")
                + '\n';
            if (step > 0.0)
                header += HeaderRecord(QString::asprintf("%10.3f", step).toLatin1(), "INTERVAL") + '\n';
            header += TimeRecord(result.first, first.timeSystem, "TIME OF FIRST OBS") + '\n';
            header += TimeRecord(result.last, first.timeSystem, "TIME OF LAST OBS") + '\n';
        }
        header += line + '\n';
    }
    // The body's last bytes may still wait in its buffer.
    QTemporaryFile &body = st.body;
    if (!body.flush() || !body.seek(0)) {
        result.error = WriteFailure(request.outputPath, body);
        return result;
    }
    bool written = out.write(header) == header.size();
    char buffer[65536];
    while (written) {
        const qint64 got = body.read(buffer, sizeof buffer);
        if (got < 0) {
            result.error = QStringLiteral("%1: %2").arg(request.outputPath, body.errorString());
            return result;
        }
        if (got == 0)
            break;
        written = out.write(buffer, got) == got;
    }
    if (!written || !out.commit())
        result.error = WriteFailure(request.outputPath, out);
    body.remove();   // here, not in a destructor on another thread: a day's body takes a while to go
    return result;
}

SpliceResult SpliceObservations(const SpliceRequest &request)
{
    return ObservationSplice(request).finish();
}

QDateTime GpsTimeOf(const QDateTime &utc)
{
    // The leap seconds GPS time has gained on UTC, from the day they took effect.
    static const struct {
        QDate from;
        int seconds;
    } leaps[] = {{QDate(2017, 1, 1), 18}, {QDate(2015, 7, 1), 17}, {QDate(2012, 7, 1), 16},
                 {QDate(2009, 1, 1), 15}, {QDate(2006, 1, 1), 14}, {QDate(1999, 1, 1), 13}};
    const QDate day = utc.toUTC().date();
    for (const auto &leap : leaps) {
        if (day >= leap.from)
            return utc.toUTC().addSecs(leap.seconds);
    }
    return utc.toUTC().addSecs(12);
}
