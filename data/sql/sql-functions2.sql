-- Server functions of the product, second half: the ones that work on the tables of both
-- the product and the shared directory, loaded after both upgrades. Run at every start
-- inside the preparation transaction, as the owner role, in the product's schema.
-- The statement functions are installed with their own work.

-- Brings the stored totals and matching status of every unlocked batch of `imports` up to
-- date: saved_amount (sum of its lines' montant), saved_amount_original (sum of
-- originalamount) and saved_status, three counts joined by "/": distinct country texts of
-- lines without a territory (a missing text counts as the empty text), distinct support
-- keys (upc, rcode1, title, artists) of support lines without a support, distinct title keys
-- (isrc, tcode1, title, artists) of title lines without a title; "0/0/0" is a fully matched
-- batch. A batch without lines gets 0, 0 and "0/0/0". Locked batches keep what they hold.
-- One pass over the lines of the unlocked batches; rows whose values do not change are not
-- written. Returns the number of batches written.
CREATE OR REPLACE FUNCTION calculateimports() RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    written integer;
BEGIN
    WITH open_batches AS (
        SELECT idimport FROM imports WHERE lockeddate IS NULL
    ), lines AS (
        SELECT v.idimport, v.montant, v.originalamount, v.tors, v.idpays, v.idsupport,
               v.idtitre, v.country_text, v.upc, v.rcode1, v.isrc, v.tcode1, v.title,
               v.artists
        FROM ventes v JOIN open_batches b ON b.idimport = v.idimport
    ), totals AS (
        SELECT idimport, SUM(montant) AS amount, SUM(originalamount) AS original
        FROM lines GROUP BY idimport
    ), territories AS (
        SELECT idimport, COUNT(DISTINCT COALESCE(country_text, '')) AS n
        FROM lines WHERE idpays IS NULL GROUP BY idimport
    ), releases AS (
        SELECT idimport, COUNT(*) AS n
        FROM (SELECT DISTINCT idimport, upc, rcode1, title, artists FROM lines
              WHERE tors = 'S' AND idsupport IS NULL) k
        GROUP BY idimport
    ), works AS (
        SELECT idimport, COUNT(*) AS n
        FROM (SELECT DISTINCT idimport, isrc, tcode1, title, artists FROM lines
              WHERE tors = 'T' AND idtitre IS NULL) k
        GROUP BY idimport
    ), fresh AS (
        SELECT b.idimport,
               COALESCE(t.amount, 0) AS amount,
               COALESCE(t.original, 0) AS original,
               (COALESCE(p.n, 0) || '/' || COALESCE(r.n, 0) || '/' || COALESCE(w.n, 0))::varchar(100)
                   AS status
        FROM open_batches b
        LEFT JOIN totals t ON t.idimport = b.idimport
        LEFT JOIN territories p ON p.idimport = b.idimport
        LEFT JOIN releases r ON r.idimport = b.idimport
        LEFT JOIN works w ON w.idimport = b.idimport
    )
    UPDATE imports i
    SET saved_amount = f.amount, saved_amount_original = f.original, saved_status = f.status
    FROM fresh f
    WHERE i.idimport = f.idimport AND i.lockeddate IS NULL
      AND (i.saved_amount, i.saved_amount_original, i.saved_status)
          IS DISTINCT FROM (f.amount, f.original, f.status);
    GET DIAGNOSTICS written = ROW_COUNT;
    RETURN written;
END;
$$;
