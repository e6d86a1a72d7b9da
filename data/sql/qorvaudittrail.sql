-- Audit trail: a log of the changes made to the audited tables, in schema audit.
-- Loaded at every start inside the preparation transaction, as the owner role; the program
-- then runs "SELECT addaudittrailsupport()" and, when the setting AUDIT_ACTIVE is true,
-- "audit.audit_table" for every table of the product's schema not yet in audit.tableslist.
-- Recording is skipped while the session setting myvars.skipaudit is TRUE (bulk work).

CREATE SCHEMA IF NOT EXISTS audit;

-- Creates the log and the list of audited tables when they are missing.
CREATE OR REPLACE FUNCTION public.addaudittrailsupport() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    CREATE SCHEMA IF NOT EXISTS audit;

    -- One row per changed row of an audited table: the row before (and for an update the
    -- columns that changed), who changed it and when.
    CREATE TABLE IF NOT EXISTS audit.logged_actions (
        event_id bigserial PRIMARY KEY,
        schema_name text NOT NULL,
        table_name text NOT NULL,
        relid oid NOT NULL,
        session_user_name text NOT NULL DEFAULT session_user,
        action_tstamp timestamptz NOT NULL DEFAULT clock_timestamp(),
        transaction_id bigint NOT NULL DEFAULT txid_current(),
        application_name text,
        action char(1) NOT NULL CHECK (action IN ('I', 'U', 'D', 'T')),
        row_data public.hstore,
        changed_fields public.hstore
    );
    CREATE INDEX IF NOT EXISTS logged_actions_table_idx
        ON audit.logged_actions (schema_name, table_name, action_tstamp);

    -- Tables that already carry the trail.
    CREATE TABLE IF NOT EXISTS audit.tableslist (
        auditedtable text PRIMARY KEY,
        added timestamptz NOT NULL DEFAULT now()
    );
END;
$$;

-- The trigger of every audited table. It runs with the rights of the log's owner, so that
-- users who may change a table may also write its trail (and only through it); the log
-- names the login role of the session that made the change. The trigger's arguments name
-- the columns that are not copied into the log (binary contents and secrets).
CREATE OR REPLACE FUNCTION audit.if_modified_func() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
    olddata public.hstore;
    newdata public.hstore;
    excluded text[] := COALESCE(TG_ARGV, '{}'::text[]);
BEGIN
    IF upper(COALESCE(current_setting('myvars.skipaudit', true), '')) = 'TRUE' THEN
        RETURN NULL;
    END IF;
    IF TG_OP = 'UPDATE' THEN
        olddata := public.hstore(OLD.*) - excluded;
        newdata := public.hstore(NEW.*) - excluded;
        IF newdata = olddata THEN
            RETURN NULL;
        END IF;
        INSERT INTO audit.logged_actions
            (schema_name, table_name, relid, application_name, action, row_data, changed_fields)
        VALUES (TG_TABLE_SCHEMA, TG_TABLE_NAME, TG_RELID,
                current_setting('application_name', true), 'U', olddata, newdata - olddata);
    ELSIF TG_OP = 'DELETE' THEN
        INSERT INTO audit.logged_actions
            (schema_name, table_name, relid, application_name, action, row_data)
        VALUES (TG_TABLE_SCHEMA, TG_TABLE_NAME, TG_RELID,
                current_setting('application_name', true), 'D', public.hstore(OLD.*) - excluded);
    ELSIF TG_OP = 'INSERT' THEN
        INSERT INTO audit.logged_actions
            (schema_name, table_name, relid, application_name, action, row_data)
        VALUES (TG_TABLE_SCHEMA, TG_TABLE_NAME, TG_RELID,
                current_setting('application_name', true), 'I', public.hstore(NEW.*) - excluded);
    ELSIF TG_OP = 'TRUNCATE' THEN
        INSERT INTO audit.logged_actions
            (schema_name, table_name, relid, application_name, action)
        VALUES (TG_TABLE_SCHEMA, TG_TABLE_NAME, TG_RELID,
                current_setting('application_name', true), 'T');
    END IF;
    RETURN NULL;
END;
$$;

-- Adds the trail to one table of the product's schema, named without its schema, and
-- records it in audit.tableslist. A table that already has the trail is left as it is.
-- Binary columns, columns whose name holds "password" and the attribute text of the task
-- queue (which carries mail credentials) stay out of the log.
CREATE OR REPLACE FUNCTION audit.audit_table(target text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    rel regclass := to_regclass(format('%I.%I', public.productschema(), target));
    excluded text;
BEGIN
    IF rel IS NULL THEN
        RAISE EXCEPTION 'audit_table: table "%" not found in schema "%"',
            target, public.productschema();
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_trigger
                   WHERE tgrelid = rel AND tgname = 'audit_trigger_row') THEN
        SELECT string_agg(quote_literal(a.attname), ', ' ORDER BY a.attnum) INTO excluded
        FROM pg_catalog.pg_attribute a
        WHERE a.attrelid = rel AND a.attnum > 0 AND NOT a.attisdropped
          AND (a.atttypid = 'bytea'::regtype OR a.attname LIKE '%password%'
               OR (target = 'tasks' AND a.attname = 'attributes'));
        EXECUTE format('CREATE TRIGGER audit_trigger_row AFTER INSERT OR UPDATE OR DELETE ON %s '
                       'FOR EACH ROW EXECUTE FUNCTION audit.if_modified_func(%s)',
                       rel, COALESCE(excluded, ''));
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_trigger
                   WHERE tgrelid = rel AND tgname = 'audit_trigger_stm') THEN
        EXECUTE format('CREATE TRIGGER audit_trigger_stm AFTER TRUNCATE ON %s '
                       'FOR EACH STATEMENT EXECUTE FUNCTION audit.if_modified_func()', rel);
    END IF;
    INSERT INTO audit.tableslist (auditedtable) VALUES (target)
    ON CONFLICT (auditedtable) DO NOTHING;
END;
$$;
