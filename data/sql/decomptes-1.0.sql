-- Royalty statements: the entry points of the first module. Installed at every start by the
-- owner role (CREATE OR REPLACE); they run with the caller's rights.

-- Deletes the session user's rows of the seven work tables; the other users' stay.
CREATE OR REPLACE FUNCTION preparedb() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM tmpw_listebenefs WHERE username = session_user;
    DELETE FROM tmpw_benef WHERE username = session_user;
    DELETE FROM tmpw_ctr WHERE username = session_user;
    DELETE FROM tmpw_ven WHERE username = session_user;
    DELETE FROM tmpw_projets WHERE username = session_user;
    DELETE FROM tmpw_errors WHERE username = session_user;
    DELETE FROM tmpw_debug WHERE username = session_user;
END;
$$;

-- The calculation for the beneficiaries the session user listed in tmplistebenefs: the same
-- run, and the same numbers, as processdecomptesnew() with those keys.
CREATE OR REPLACE FUNCTION processdecomptes(forcedatedebut boolean, datemin date, datemax date)
RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
    RETURN processdecomptesnew(
        ARRAY(SELECT idbeneficiaire FROM tmplistebenefs ORDER BY idbeneficiaire),
        '{}'::integer[], forcedatedebut, datemin, datemax);
END;
$$;
