#include "records/uRecordStore.h"

#include "records/uRecordRows.h"
#include "records/uRecordSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>

#include <atomic>

namespace {

std::string SqlError(const QSqlError& error) { return error.text().trimmed().toStdString(); }

// Runs one statement; false with the database's reason.
bool Exec(QSqlDatabase& db, const QString& sql, std::string& error)
{
    QSqlQuery query(db);
    if (query.exec(sql)) return true;
    error = SqlError(query.lastError()) + " (in: " + sql.left(60).toStdString() + "…)";
    return false;
}

// Every wait on the server is bounded: connecting, a statement, data the server does
// not acknowledge, and a connection that went quiet (keep-alive probes). A server that
// stops answering yet keeps its connections (a frozen process) is not noticed by these:
// the callers never wait for the shared store (see uRecordShipper.h).
const char* const ServerTimeouts = "connect_timeout=3;keepalives=1;keepalives_idle=5;keepalives_interval=2;"
                                   "keepalives_count=3;tcp_user_timeout=10000;options=-cstatement_timeout=30000";
// The key of the lock under which a server's tables are created.
constexpr int64_t SchemaLock = 0x76616c647269;

} // namespace

TRecordsLocation TRecordsLocation::File(std::string path)
{
    TRecordsLocation location;
    location.Path = std::move(path);
    return location;
}

std::optional<TRecordsLocation> TRecordsLocation::Parse(const std::string& text, std::string& error)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")) return File(text);
    TRecordsLocation location;
    location.Kind = PostgreSQL;
    location.Url = text;
    location.Host = url.host().toStdString();
    location.Port = url.port(5432);
    location.User = url.userName().toStdString();
    location.Password = url.password().toStdString();
    location.Database = url.path().mid(1).toStdString();
    // Query items are the server's connection options (sslmode=require, …).
    QStringList options;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) options << key + '=' + value;
    location.Options = options.join(';').toStdString();
    if (!url.isValid() || location.Host.empty() || location.Database.empty()) {
        error = "not a usable PostgreSQL URL (postgresql://USER:PASSWORD@HOST:PORT/DATABASE): " + location.Display();
        return std::nullopt;
    }
    return location;
}

std::string TRecordsLocation::Display() const
{
    if (Kind == SQLite) return Path;
    QUrl url(QString::fromStdString(Url));
    url.setPassword(QString());
    return url.toString().toStdString();
}

std::string DefaultLocalRecordsPath()
{
    return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/valdrix-tester/records.sqlite"))
        .toStdString();
}

TRecordStore::TRecordStore()
{
    static std::atomic<int> stores{0};
    FName = QStringLiteral("valdrix-records-%1").arg(++stores);
}

TRecordStore::~TRecordStore() { Forget(); }

void TRecordStore::Forget()
{
    if (!FDatabase.isValid()) return;
    FDatabase.close();
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

bool TRecordStore::Open(const TRecordsLocation& location, std::string& error)
{
    // Opened anew: a server that went away may be back.
    Forget();
    FLocation = location;
    const bool sqlite = location.Kind == TRecordsLocation::SQLite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        error = "the Qt SQL driver " + driver.toStdString() + " is not installed (Debian package " +
                (sqlite ? "libqt6sql6-sqlite" : "libqt6sql6-psql") + ")";
        return false;
    }
    FDatabase = QSqlDatabase::addDatabase(driver, FName);
    if (sqlite) {
        const QString path = QString::fromStdString(location.Path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        FDatabase.setDatabaseName(path);
        // Another writer (a second station program on the same file) is waited for, but
        // not for ever.
        FDatabase.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        FDatabase.setHostName(QString::fromStdString(location.Host));
        FDatabase.setPort(location.Port);
        FDatabase.setUserName(QString::fromStdString(location.User));
        FDatabase.setPassword(QString::fromStdString(location.Password));
        FDatabase.setDatabaseName(QString::fromStdString(location.Database));
        QString options = QString::fromLatin1(ServerTimeouts);
        if (!location.Options.empty()) options += ';' + QString::fromStdString(location.Options);
        FDatabase.setConnectOptions(options);
    }
    if (!FDatabase.open()) {
        error = "cannot open the records at " + location.Display() + ": " + SqlError(FDatabase.lastError());
        return false;
    }
    // A committed run survives the program being killed, and a reader never blocks the
    // writer (write-ahead logging).
    if (sqlite && (!Exec(FDatabase, QStringLiteral("PRAGMA journal_mode=WAL"), error) ||
                   !Exec(FDatabase, QStringLiteral("PRAGMA synchronous=FULL"), error) ||
                   !Exec(FDatabase, QStringLiteral("PRAGMA foreign_keys=ON"), error))) {
        FDatabase.close();
        return false;
    }
    // The server's notices (a table that already exists) are no news to a user.
    if (!sqlite && !Exec(FDatabase, QStringLiteral("SET client_min_messages = warning"), error)) {
        FDatabase.close();
        return false;
    }
    if (CreateOrUpgrade(error)) return true;
    error = "the records at " + location.Display() + " cannot be used: " + error;
    FDatabase.close();
    return false;
}

bool TRecordStore::Begin(std::string& error)
{
    if (FLocation.Kind == TRecordsLocation::SQLite) return Exec(FDatabase, QStringLiteral("BEGIN IMMEDIATE"), error);
    if (FDatabase.transaction()) return true;
    error = SqlError(FDatabase.lastError());
    return false;
}

bool TRecordStore::CreateOrUpgrade(std::string& error)
{
    // Stations that start together on a new store create it one after the other: the
    // whole creation is one transaction under a lock (SQLite's write lock, a transaction's
    // advisory lock on the server), and the version is read under it.
    if (!Begin(error)) return false;
    bool ok = FLocation.Kind == TRecordsLocation::SQLite ||
              Exec(FDatabase, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(SchemaLock), error);
    ok = ok && Exec(FDatabase, QStringLiteral("CREATE TABLE IF NOT EXISTS store_version (version INTEGER NOT NULL)"), error);
    QSqlQuery query(FDatabase);
    int version = 0;
    ok = ok && query.exec(QStringLiteral("SELECT MAX(version) FROM store_version"));
    if (ok && query.next()) version = query.value(0).toInt();
    const auto& steps = RecordSchemaSteps();
    if (version > int(steps.size())) {
        error = "they were made by a newer program (schema " + std::to_string(version) + ", this one knows " +
                std::to_string(steps.size()) + ")";
        ok = false;
    }
    for (int step = version; ok && step < int(steps.size()); ++step)
        for (const char* sql : steps[size_t(step)]) ok = ok && Exec(FDatabase, QString::fromLatin1(sql), error);
    if (ok && version < int(steps.size()))
        ok = Exec(FDatabase, QStringLiteral("DELETE FROM store_version"), error) &&
             Exec(FDatabase, QStringLiteral("INSERT INTO store_version VALUES (%1)").arg(steps.size()), error);
    if (!ok) {
        if (error.empty()) error = SqlError(query.lastError());
        FDatabase.rollback();
        return false;
    }
    if (FDatabase.commit()) return true;
    error = SqlError(FDatabase.lastError());
    return false;
}

bool TRecordStore::Add(const nlohmann::json& record, std::string& error, TRunStored* outcome)
{
    std::vector<TRunStored> outcomes;
    if (!AddRuns({record}, error, &outcomes)) return false;
    if (outcome) *outcome = outcomes.front();
    return true;
}

bool TRecordStore::AddRuns(const std::vector<nlohmann::json>& records, std::string& error,
                           std::vector<TRunStored>* outcomes)
{
    std::vector<TRunRows> rows;
    rows.reserve(records.size());
    for (const nlohmann::json& record : records) {
        rows.push_back(RunRows(record, error));
        if (!error.empty()) return false;
    }
    if (!Begin(error)) return false;
    TRowWriter writer(FDatabase);
    std::vector<TRunStored> done(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (!writer.Write(rows[i], done[i])) {
            error = writer.Error();
            FDatabase.rollback();
            return false;
        }
    if (FDatabase.commit()) {
        if (outcomes) *outcomes = std::move(done);
        return true;
    }
    error = SqlError(FDatabase.lastError());
    FDatabase.rollback();
    return false;
}

std::optional<nlohmann::json> TRecordStore::Record(const std::string& runId)
{
    QSqlQuery query(FDatabase);
    query.prepare(QStringLiteral("SELECT record FROM runs WHERE id = ?"));
    query.addBindValue(QString::fromStdString(runId));
    if (!query.exec() || !query.next()) return std::nullopt;
    nlohmann::json record = nlohmann::json::parse(query.value(0).toString().toStdString(), nullptr, false);
    if (record.is_discarded()) return std::nullopt;
    return record;
}

std::vector<std::string> TRecordStore::Unsent(int limit)
{
    std::vector<std::string> ids;
    QSqlQuery query(FDatabase);
    query.prepare(QStringLiteral("SELECT id FROM runs WHERE sent = 0 ORDER BY started_ms LIMIT ?"));
    query.addBindValue(limit);
    if (query.exec())
        while (query.next()) ids.push_back(query.value(0).toString().toStdString());
    return ids;
}

int TRecordStore::UnsentCount()
{
    QSqlQuery query(FDatabase);
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM runs WHERE sent = 0")) && query.next()
               ? query.value(0).toInt()
               : 0;
}

bool TRecordStore::MarkSent(const std::string& runId, std::string& error)
{
    QSqlQuery query(FDatabase);
    query.prepare(QStringLiteral("UPDATE runs SET sent = 1 WHERE id = ?"));
    query.addBindValue(QString::fromStdString(runId));
    if (query.exec()) return true;
    error = SqlError(query.lastError());
    return false;
}

std::string RecordRunId(const nlohmann::json& record)
{
    if (const auto id = record.find("id"); id != record.end() && id->is_string() && !id->get<std::string>().empty())
        return id->get<std::string>();
    // A fixed namespace: the same record always gives the same id.
    static const QUuid space(QStringLiteral("{6f1d2c1e-8a8b-4f7e-9a51-0c3e9b7d2a10}"));
    const auto text = [&](const char* key) {
        return record.value(key, nlohmann::json()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    return QUuid::createUuidV5(space, QByteArray::fromStdString(text("plan") + text("unit") + text("started")))
        .toString(QUuid::WithoutBraces)
        .toStdString();
}
