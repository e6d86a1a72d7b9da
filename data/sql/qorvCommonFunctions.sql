-- Common server functions shared by the programs that use this database.
-- Run at every start, outside any transaction, as the owner role. Every statement here can
-- be run again: extensions and schemas are created only when missing, functions are
-- created or replaced. Everything lives in schema public, so that the product's scripts
-- and the directory scripts find it whatever the search path.

CREATE EXTENSION IF NOT EXISTS hstore WITH SCHEMA public;
CREATE EXTENSION IF NOT EXISTS unaccent WITH SCHEMA public;

-- The product's schema: the first entry of the session setting myvars.schema (the search
-- path the program sets after connecting, such as "mirvo,public"), or the current schema
-- when the setting is absent or empty. Unquoted entries fold to lower case as the server
-- folds them in a search path; a quoted entry keeps its case.
CREATE OR REPLACE FUNCTION public.productschema() RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    entry text := btrim(split_part(COALESCE(current_setting('myvars.schema', true), ''), ',', 1));
BEGIN
    IF entry = '' THEN
        RETURN current_schema();
    END IF;
    IF left(entry, 1) = '"' AND right(entry, 1) = '"' AND length(entry) > 1 THEN
        RETURN replace(substr(entry, 2, length(entry) - 2), '""', '"');
    END IF;
    RETURN lower(entry);
END;
$$;

-- Make sure the product's schema exists before the other scripts create their objects in
-- the first schema of the search path.
DO $$
BEGIN
    EXECUTE format('CREATE SCHEMA IF NOT EXISTS %I', public.productschema());
END;
$$;

-- Normal form of a product code (barcode, catalogue reference, recording code): upper case,
-- only the letters A to Z, the digits and "+" kept; in each part between two "+" made only
-- of digits, leading zeros dropped (one zero stays for a part of zeros), so that a 12-digit
-- UPC and the same code written as a 13-digit EAN agree. Parts are treated one by one, so
-- SHORTCODE(a || '+' || b) = SHORTCODE(a) || '+' || SHORTCODE(b), and the result is its own
-- normal form (applying the function twice gives the same text). NULL stays NULL; a text
-- with nothing to keep gives the empty text.
-- The codes table has an index on this function: a change of these rules needs an upgrade
-- step that rebuilds that index.
CREATE OR REPLACE FUNCTION public.shortcode(code text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT COALESCE(string_agg(
               CASE WHEN part ~ '^[0-9]+$' THEN COALESCE(NULLIF(ltrim(part, '0'), ''), '0')
                    ELSE part END,
               '+' ORDER BY n), '')
    FROM unnest(string_to_array(regexp_replace(upper(code), '[^A-Z0-9+]', '', 'g'), '+'))
         WITH ORDINALITY AS p(part, n)
$$;

-- The text without its non-ASCII characters (used after unaccent to compare country names).
CREATE OR REPLACE FUNCTION public.onlyascii(txt text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT regexp_replace(txt, '[^\x01-\x7F]', '', 'g')
$$;

-- Rounding of amounts to cents, as the program rounds a floating value: the value is first
-- held with four decimals (ties to even), then its cents are rounded to a whole number with
-- ties to even. NULL counts as 0.
CREATE OR REPLACE FUNCTION public.arrondis(n double precision) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT (round((round(COALESCE(n, 0) * 10000::double precision) / 10000::double precision)
                  * 100::double precision)::numeric / 100)::numeric(20, 2)
$$;

-- Switches the session to another role (SET ROLE, not local to the transaction). The role
-- must exist; its name reaches the statement only as a quoted identifier.
CREATE OR REPLACE FUNCTION public.setrole(rolename text) RETURNS text
LANGUAGE plpgsql AS $$
BEGIN
    IF rolename IS NULL OR rolename = '' THEN
        RAISE EXCEPTION 'setrole: no role name given';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = rolename) THEN
        RAISE EXCEPTION 'setrole: role "%" does not exist', rolename;
    END IF;
    EXECUTE format('SET ROLE %I', rolename);
    RETURN current_user;
END;
$$;

-- Resets the sequences behind the key columns of one table of the product's schema (or of
-- the schema given): each sequence used by a default of the table's columns moves to the
-- largest value found in every column of the database that draws from it, so that the next
-- value is free; an unused sequence restarts at 1. Returns the number of sequences reset.
CREATE OR REPLACE FUNCTION public.fixsequence(tablename text, schemaname text DEFAULT NULL)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    target regclass;
    seq record;
    col record;
    maxval bigint;
    colmax bigint;
    done integer := 0;
BEGIN
    target := to_regclass(format('%I.%I', COALESCE(schemaname, public.productschema()), tablename));
    IF target IS NULL THEN
        RAISE EXCEPTION 'fixsequence: table "%" not found', tablename;
    END IF;
    FOR seq IN
        SELECT DISTINCT d.refobjid AS seqoid
        FROM pg_catalog.pg_attrdef ad
        JOIN pg_catalog.pg_depend d ON d.classid = 'pg_catalog.pg_attrdef'::regclass
                                   AND d.objid = ad.oid
        JOIN pg_catalog.pg_class s ON s.oid = d.refobjid AND s.relkind = 'S'
        WHERE ad.adrelid = target
    LOOP
        maxval := NULL;
        FOR col IN
            SELECT ad.adrelid AS reloid, a.attname
            FROM pg_catalog.pg_attrdef ad
            JOIN pg_catalog.pg_depend d ON d.classid = 'pg_catalog.pg_attrdef'::regclass
                                       AND d.objid = ad.oid AND d.refobjid = seq.seqoid
            JOIN pg_catalog.pg_attribute a ON a.attrelid = ad.adrelid AND a.attnum = ad.adnum
            JOIN pg_catalog.pg_class r ON r.oid = ad.adrelid AND r.relkind IN ('r', 'p')
        LOOP
            EXECUTE format('SELECT max(%I)::bigint FROM %s', col.attname, col.reloid::regclass)
                INTO colmax;
            IF colmax IS NOT NULL AND (maxval IS NULL OR colmax > maxval) THEN
                maxval := colmax;
            END IF;
        END LOOP;
        IF maxval IS NULL OR maxval < 1 THEN
            PERFORM setval(seq.seqoid::regclass, 1, false);
        ELSE
            PERFORM setval(seq.seqoid::regclass, maxval, true);
        END IF;
        done := done + 1;
    END LOOP;
    RETURN done;
END;
$$;
