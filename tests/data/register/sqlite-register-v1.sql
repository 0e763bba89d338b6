-- The tables of a Morvel register file of version 1, as the first release made them
-- (application_id 0x4D52564C, journal_mode WAL).
PRAGMA application_id = 1297241676;
CREATE TABLE register_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO register_meta (key, value) VALUES ('schema', '1');
CREATE TABLE issue (
    id INTEGER PRIMARY KEY,
    job INTEGER NOT NULL,
    issued_at TEXT NOT NULL,
    number TEXT NOT NULL,
    number_key TEXT NOT NULL,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL,
    title TEXT NOT NULL,
    department TEXT NOT NULL,
    sides TEXT NOT NULL,
    printer TEXT NOT NULL,
    reason TEXT NOT NULL,
    note TEXT NOT NULL,
    operator_name TEXT NOT NULL,
    desk TEXT NOT NULL,
    list_file TEXT NOT NULL,
    list_row INTEGER NOT NULL
);
CREATE INDEX issue_by_number ON issue (number_key, job, issued_at);
CREATE INDEX issue_by_time ON issue (issued_at);
CREATE INDEX issue_by_job ON issue (job);
CREATE TABLE job_event (
    id INTEGER PRIMARY KEY,
    job INTEGER NOT NULL,
    noted_at TEXT NOT NULL,
    print_job INTEGER,
    outcome TEXT NOT NULL
);
CREATE INDEX job_event_by_job ON job_event (job, id, outcome, print_job);
