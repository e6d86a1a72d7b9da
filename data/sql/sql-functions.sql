-- Server functions of the product, first half: the ones the schema itself uses (triggers),
-- loaded before the schema upgrade. Run at every start inside the preparation transaction,
-- as the owner role, in the product's schema (the first schema of the search path).

-- A beneficiary that goes away takes its links to the shared directory with it. The link
-- table lives in schema public and is shared with other programs, so it carries no foreign
-- key to this schema; this trigger keeps it clean instead.
CREATE OR REPLACE FUNCTION beneficiaires_delete_directorylinks() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF to_regclass('public.liensbenefsannuaire') IS NOT NULL THEN
        EXECUTE 'DELETE FROM public.liensbenefsannuaire WHERE idbeneficiaire = $1'
            USING OLD.idbeneficiaire;
    END IF;
    RETURN OLD;
END;
$$;
