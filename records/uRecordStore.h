// A store of production test records (the JSON record of each run, see
// docs/record.schema.json), kept in tables that answer the line's questions: runs,
// their steps and measurements. One schema, with a version number and upgrade steps,
// for both kinds of store:
// - SQLite, a file on the station (write-ahead logging; each run one transaction);
// - PostgreSQL, the server a line of stations shares (postgresql://USER:PASSWORD@HOST:PORT/DB).
// A run is stored once: a record whose run id is already there is taken as stored.
//
// Threads: one thread uses a store (Qt's database connections belong to the thread that
// opened them); another thread opens a store of its own on the same location.
#pragma once

#include <nlohmann/json.hpp>

#include <QSqlDatabase>

#include <optional>
#include <string>
#include <vector>

// Where a store is: a SQLite file, or a PostgreSQL server.
struct TRecordsLocation {
    enum TKind { SQLite, PostgreSQL };
    TKind Kind = SQLite;
    std::string Path;   // SQLite: the file
    std::string Url;    // PostgreSQL: the URL as given
    std::string Host, User, Password, Database, Options;
    int Port = 5432;

    // The SQLite file at `path`.
    static TRecordsLocation File(std::string path);
    // postgresql://… (or postgres://…) names a server; anything else a SQLite file.
    // Nothing, with the reason, for a PostgreSQL URL that cannot be used.
    static std::optional<TRecordsLocation> Parse(const std::string& text, std::string& error);
    // The location for messages: the file, or the URL without its password.
    std::string Display() const;
};

// The station's own store when none is named: records.sqlite in the user's data folder
// ($XDG_DATA_HOME/valdrix-tester, else ~/.local/share/valdrix-tester).
std::string DefaultLocalRecordsPath();

// What storing a record did: stored it new, replaced the RUNNING record of its run, or
// kept it out because the store has its run already (ended, or still running too).
enum class TRunStored { Added, Replaced, AlreadyThere };

class TRecordStore {
public:
    static constexpr int SchemaVersion = 2;

    TRecordStore();
    TRecordStore(const TRecordStore&) = delete;
    TRecordStore& operator=(const TRecordStore&) = delete;
    ~TRecordStore();

    // Opens (creating the file or the tables when missing, upgrading an older schema), in
    // place of what was open; false with the reason when the store cannot be used.
    bool Open(const TRecordsLocation& location, std::string& error);
    bool IsOpen() const { return FDatabase.isOpen(); }
    void Close() { FDatabase.close(); }
    const TRecordsLocation& Location() const { return FLocation; }

    // Stores each record with its steps and measurements, all in one transaction; false
    // with the reason when nothing was stored (a malformed record, the store went away).
    // A record whose run id is already stored is kept out, unless the stored one is still
    // RUNNING and the new one has ended: the ended record then replaces it (and waits to
    // be sent again). `outcomes` (when given) says what became of each record.
    bool AddRuns(const std::vector<nlohmann::json>& records, std::string& error,
                 std::vector<TRunStored>* outcomes = nullptr);
    bool Add(const nlohmann::json& record, std::string& error, TRunStored* outcome = nullptr);

    // The stored record of a run.
    std::optional<nlohmann::json> Record(const std::string& runId);
    // Runs not yet sent to the shared store, oldest first, and how many there are.
    std::vector<std::string> Unsent(int limit);
    int UnsentCount();
    bool MarkSent(const std::string& runId, std::string& error);

    // For the queries (uRecordQueries.h) on this store's thread.
    QSqlDatabase& Database() { return FDatabase; }

private:
    // Begins a transaction that writes (SQLite takes its write lock at once).
    bool Begin(std::string& error);
    bool CreateOrUpgrade(std::string& error);
    // Drops the connection, if any.
    void Forget();

    TRecordsLocation FLocation;
    QString FName;
    QSqlDatabase FDatabase;
};

// The run id of a record: its "id", else one made from its plan, unit and start time
// (so that a record file imported twice is one run).
std::string RecordRunId(const nlohmann::json& record);
