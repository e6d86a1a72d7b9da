-- Schema upgrade of the directory shared by the programs of this database (schema public).
-- Loaded at every start inside the preparation transaction, as the owner role; the program
-- then runs "SELECT upgradedb_annuaire()".
--
-- Steps are numbered and recorded in public.annuaire_dbversion; a step runs only when it is
-- not recorded and is written so that it also holds on a directory that already has what it
-- adds. A second run changes nothing; a later version adds its steps at the end. Returns the
-- number of steps applied.

CREATE OR REPLACE FUNCTION public.upgradedb_annuaire() RETURNS integer
LANGUAGE plpgsql AS $upgrade$
DECLARE
    applied integer := 0;
BEGIN
    CREATE TABLE IF NOT EXISTS public.annuaire_dbversion (
        step integer PRIMARY KEY,
        description text NOT NULL,
        applied timestamp NOT NULL DEFAULT now()
    );

    IF NOT EXISTS (SELECT 1 FROM public.annuaire_dbversion WHERE step = 1) THEN
        -- Directory entries: persons and firms with their postal, fiscal and bank details.
        CREATE SEQUENCE IF NOT EXISTS public.annuaire_idannuaire_seq;
        CREATE TABLE IF NOT EXISTS public.annuaire (
            idannuaire integer PRIMARY KEY
                DEFAULT nextval('public.annuaire_idannuaire_seq'::regclass),
            fullname varchar(100) NOT NULL,
            postalrecipient varchar(100),
            lastname varchar(60),
            firstname varchar(60),
            tel1 varchar(30),
            tel2 varchar(30),
            tel3 varchar(30),
            email varchar(10000),
            address text,
            notes text,
            legaldescription text,
            isforeign boolean DEFAULT false,
            iscompany boolean DEFAULT false,
            wantsenglish boolean DEFAULT false,
            dispenseretenuetva boolean DEFAULT false,
            dispenseprecompteagessa boolean DEFAULT false,
            disablenotifications boolean DEFAULT false,
            assujettitvamaster boolean DEFAULT false,
            withholdingtax double precision,
            withholdingtaxperf double precision,
            withholdingtaxmechperf double precision,
            socialsecuritynumber varchar(30),
            intracommunityvatnumber varchar(40),
            iban varchar(50),
            bic varchar(40),
            bank_name varchar(100),
            bank_address text,
            bank_beneficiary varchar(100),
            bank_accountnumber varchar(50),
            bank_routingnumber varchar(50),
            birthyear integer,
            deathyear integer,
            idad integer,
            idbeneficiaire integer,
            idterritoire_residencefiscale integer,
            idterritoire_nationalite integer
        );
        ALTER SEQUENCE public.annuaire_idannuaire_seq OWNED BY public.annuaire.idannuaire;
        CREATE INDEX IF NOT EXISTS annuaire_upper_fullname_idx
            ON public.annuaire (upper(fullname));

        -- Links between directory entries and the beneficiaries of a program; one link of a
        -- beneficiary may be its main entry.
        CREATE SEQUENCE IF NOT EXISTS public.liensbenefsannuaire_idlienbenefannuaire_seq;
        CREATE TABLE IF NOT EXISTS public.liensbenefsannuaire (
            idlienbenefannuaire bigint PRIMARY KEY
                DEFAULT nextval('public.liensbenefsannuaire_idlienbenefannuaire_seq'::regclass),
            idannuaire bigint NOT NULL
                REFERENCES public.annuaire (idannuaire) ON DELETE CASCADE,
            idbeneficiaire integer NOT NULL,
            ismain boolean DEFAULT false
        );
        ALTER SEQUENCE public.liensbenefsannuaire_idlienbenefannuaire_seq
            OWNED BY public.liensbenefsannuaire.idlienbenefannuaire;
        CREATE INDEX IF NOT EXISTS liensbenefsannuaire_idannuaire_idx
            ON public.liensbenefsannuaire (idannuaire);
        CREATE INDEX IF NOT EXISTS liensbenefsannuaire_idbeneficiaire_idx
            ON public.liensbenefsannuaire (idbeneficiaire);

        -- Links between directory entries and the actors (artists) of a program.
        CREATE SEQUENCE IF NOT EXISTS public.liensacteursannuaire_idlienacteurannuaire_seq;
        CREATE TABLE IF NOT EXISTS public.liensacteursannuaire (
            idlienacteurannuaire bigint PRIMARY KEY
                DEFAULT nextval('public.liensacteursannuaire_idlienacteurannuaire_seq'::regclass),
            idannuaire bigint NOT NULL
                REFERENCES public.annuaire (idannuaire) ON DELETE CASCADE,
            idacteur integer NOT NULL,
            ismain boolean DEFAULT false
        );
        ALTER SEQUENCE public.liensacteursannuaire_idlienacteurannuaire_seq
            OWNED BY public.liensacteursannuaire.idlienacteurannuaire;
        CREATE INDEX IF NOT EXISTS liensacteursannuaire_idannuaire_idx
            ON public.liensacteursannuaire (idannuaire);
        CREATE INDEX IF NOT EXISTS liensacteursannuaire_idacteur_idx
            ON public.liensacteursannuaire (idacteur);

        INSERT INTO public.annuaire_dbversion (step, description)
        VALUES (1, 'Directory entries and their links');
        applied := applied + 1;
    END IF;

    RETURN applied;
END;
$upgrade$;
