-- The issuing register of Morvel in a PostgreSQL database shared by several desks.
--
-- An administrator runs this file once in the register's database, as a role that may
-- create tables and roles:
--
--     createdb morvel
--     psql -d morvel -f /usr/share/morvel/morvel-register.sql
--
-- and lets each operator's login in through the role it makes:
--
--     CREATE ROLE ivan LOGIN;
--     GRANT morvel_operator TO ivan;
--
-- The desks name the database in Options.ini (register-database=postgresql://host/morvel)
-- and keep any password in ~/.pgpass, never in a Morvel file. Morvel makes the same
-- tables itself on first use when its role may create them. Every statement may run
-- again: nothing that exists is changed, but a register of an earlier version is
-- upgraded (Morvel does that too, when its role owns the tables).

-- The tables

CREATE TABLE IF NOT EXISTS register_meta (
    key text PRIMARY KEY,
    value text NOT NULL
);
INSERT INTO register_meta (key, value) VALUES ('schema', '1') ON CONFLICT (key) DO NOTHING;

-- The keys of print jobs: the cards of one job share one.
CREATE SEQUENCE IF NOT EXISTS issue_job_key;

-- One row per card printed, written before its job reaches the print system. Times are
-- UTC in ISO 8601 (2026-12-17T10:04:05Z); number_key and name_key are the service
-- number and the name trimmed and in small letters, as Morvel matches them.
CREATE TABLE IF NOT EXISTS issue (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    job bigint NOT NULL,
    issued_at text NOT NULL,
    number text NOT NULL,
    number_key text NOT NULL,
    name text NOT NULL,
    name_key text NOT NULL,
    title text NOT NULL,
    department text NOT NULL,
    sides text NOT NULL,          -- front, back, both
    printer text NOT NULL,
    reason text NOT NULL,         -- first, lost, damaged, changed, other
    note text NOT NULL,
    operator_name text NOT NULL,  -- the system user who printed
    desk text NOT NULL,           -- the host name of the desk
    list_file text NOT NULL,
    list_row integer NOT NULL
);
CREATE INDEX IF NOT EXISTS issue_by_number ON issue (number_key, job, issued_at);
CREATE INDEX IF NOT EXISTS issue_by_time ON issue (issued_at, id);
CREATE INDEX IF NOT EXISTS issue_by_job ON issue (job);

-- What became of each job: the print system's job id and the outcome (sent, pending,
-- held, completed, cancelled, aborted, failed, unknown); the latest row is the outcome of
-- the job's cards. A job with no row yet shows as unknown.
CREATE TABLE IF NOT EXISTS job_event (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    job bigint NOT NULL,
    noted_at text NOT NULL,
    print_job integer,
    outcome text NOT NULL
);
CREATE INDEX IF NOT EXISTS job_event_by_job ON job_event (job, id) INCLUDE (outcome, print_job);

-- Version 2: every card is a card of its own. A row names its card by the person's
-- issue number (1 for the first card of a service number, 2 for the next ...); card holds
-- each card once, with its first job, reason and last valid day (YYYY-MM-DD, '' for
-- none), and card_event what happened to a card after it was printed (lost, stolen,
-- damaged, returned, revoked, suspended, reinstated). A register of version 1 is
-- upgraded in one transaction: its rows get their issue numbers in print order, one
-- card for each job of a person.
DO $$
BEGIN
    PERFORM pg_advisory_xact_lock(7165002);
    IF (SELECT value FROM register_meta WHERE key = 'schema') = '1' THEN
        ALTER TABLE issue ADD COLUMN issue_no integer NOT NULL DEFAULT 0;
        ALTER TABLE issue ADD COLUMN valid_until text NOT NULL DEFAULT '';
        CREATE TABLE card (
            number_key text NOT NULL,
            issue_no integer NOT NULL,
            number text NOT NULL,
            name text NOT NULL,
            title text NOT NULL,
            department text NOT NULL,
            job bigint NOT NULL,
            issued_at text NOT NULL,
            reason text NOT NULL,
            valid_until text NOT NULL,
            PRIMARY KEY (number_key, issue_no)
        );
        CREATE TABLE card_event (
            id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
            number_key text NOT NULL,
            issue_no integer NOT NULL,
            change text NOT NULL,
            noted_at text NOT NULL,
            note text NOT NULL,
            operator_name text NOT NULL,
            desk text NOT NULL
        );
        CREATE INDEX card_event_by_card ON card_event (number_key, issue_no, id) INCLUDE (change, noted_at);
        CREATE INDEX issue_by_desk ON issue (desk, operator_name, job);
        CREATE TEMP TABLE numbered ON COMMIT DROP AS
            SELECT number_key, job, min(id) AS first_id,
                   row_number() OVER (PARTITION BY number_key ORDER BY min(id)) AS issue_no
            FROM issue GROUP BY number_key, job;
        UPDATE issue i SET issue_no = n.issue_no FROM numbered n WHERE n.number_key = i.number_key AND n.job = i.job;
        INSERT INTO card (number_key, issue_no, number, name, title, department, job, issued_at, reason, valid_until)
            SELECT n.number_key, n.issue_no, i.number, i.name, i.title, i.department, i.job, i.issued_at, i.reason, ''
            FROM numbered n JOIN issue i ON i.id = n.first_id;
        UPDATE register_meta SET value = '2' WHERE key = 'schema';
    END IF;
END
$$;

-- The operators

-- Operators add rows and read them; they never change or remove one.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'morvel_operator') THEN
        CREATE ROLE morvel_operator NOLOGIN;
    END IF;
END
$$;
GRANT SELECT ON register_meta TO morvel_operator;
GRANT SELECT, INSERT ON issue, job_event, card, card_event TO morvel_operator;
GRANT USAGE ON SEQUENCE issue_job_key TO morvel_operator;

-- An administrator of the register (register forget) may also empty the personal data
-- of people whose cards ended long ago: names, titles, departments and notes, nothing
-- else. The cards, their dates and states stay.
--
--     GRANT morvel_admin TO anna;
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'morvel_admin') THEN
        CREATE ROLE morvel_admin NOLOGIN;
    END IF;
END
$$;
GRANT morvel_operator TO morvel_admin;
GRANT UPDATE (name, name_key, title, department, note) ON issue TO morvel_admin;
GRANT UPDATE (name, title, department) ON card TO morvel_admin;
GRANT UPDATE (note) ON card_event TO morvel_admin;
