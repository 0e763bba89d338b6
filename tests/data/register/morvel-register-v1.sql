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
-- again: nothing that exists is changed.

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
GRANT SELECT, INSERT ON issue, job_event TO morvel_operator;
GRANT USAGE ON SEQUENCE issue_job_key TO morvel_operator;
