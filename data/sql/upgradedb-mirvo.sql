-- Schema upgrade of the product. Loaded at every start inside the preparation transaction,
-- as the owner role; the program then runs "SELECT upgradedb()".
--
-- upgradedb() brings the product's schema (the first entry of myvars.schema, see
-- public.productschema()) to the current version. Every upgrade step has a number and is
-- recorded in the table dbversion when it has run; a step runs only when it is not recorded,
-- and every statement of a step is written so that it also holds on a schema that already
-- has what it adds. A second run therefore changes nothing, and a later version of this file
-- adds its steps at the end. A failing statement raises, so the whole preparation
-- transaction fails and nothing of the step is kept. The function returns the number of
-- steps it applied.

CREATE OR REPLACE FUNCTION upgradedb() RETURNS integer
LANGUAGE plpgsql AS $upgrade$
DECLARE
    target text := public.productschema();
    oldpath text := current_setting('search_path');
    applied integer := 0;
    oldtable regclass;
BEGIN
    EXECUTE format('CREATE SCHEMA IF NOT EXISTS %I', target);
    -- The statements below name the product's tables without a schema.
    PERFORM set_config('search_path', format('%I, public', target), true);

    -- Upgrade steps already applied to this schema.
    CREATE TABLE IF NOT EXISTS dbversion (
        step integer PRIMARY KEY,
        description text NOT NULL,
        applied timestamp NOT NULL DEFAULT now()
    );

    ---------------------------------------------------------------------------------------
    -- Step 1: the tables, keys, sequences and indexes of the product.
    ---------------------------------------------------------------------------------------
    IF NOT EXISTS (SELECT 1 FROM dbversion WHERE step = 1) THEN

        -- Configuration row: one row only, read and edited by the configuration window and
        -- by the statements (rates, texts, options), and stamped with the version of the
        -- last program that prepared the database.
        CREATE TABLE IF NOT EXISTS config (
            idconfig integer PRIMARY KEY DEFAULT 1 CHECK (idconfig = 1),
            checkautoupdate boolean DEFAULT false,
            lastversiondbupdate varchar(15),
            alreadymigratedtov6 boolean DEFAULT false,
            listmultiinstances boolean DEFAULT false,
            statementsversion varchar(100),
            statementfilenametemplate varchar(200),
            prefixbackup varchar(20),
            tauxgsdrm double precision,
            tauxpdetail double precision,
            tauxtva double precision,
            cotissalarialefretranger double precision,
            cotispatronalefretranger double precision,
            deccsgi double precision,
            deccsgni double precision,
            decrds double precision,
            decasscsgi double precision,
            decasscsgni double precision,
            decassrds double precision,
            decassprelsoc double precision,
            decprelsoc double precision,
            decasscapssolidarite double precision,
            deccapssolidarite double precision,
            decasscapsrsa double precision,
            deccapsrsa double precision,
            decpreluniquesolidarite double precision,
            msgdecetrangers text,
            msgdecsocietes text,
            msgdecautres text,
            msgseuil text,
            msgpolitesse text,
            msgdecetrangers_en text,
            msgdecsocietes_en text,
            msgdecautres_en text,
            msgseuil_en text,
            msgpolitesse_en text,
            hidedateonstatement boolean DEFAULT false,
            voirnetimposable boolean DEFAULT false,
            only2digits boolean DEFAULT false,
            hidepprsummary boolean DEFAULT false,
            stmt_reverseorderforprojects boolean DEFAULT false,
            debug_decomptes_noprogress boolean DEFAULT false,
            debug_decomptes_onlyad boolean DEFAULT false,
            debug_decomptes_completelysilent boolean DEFAULT false,
            idcategorieanalytique_stream integer,
            idcategorieanalytique_synchro integer
        );

        -- Settings: token and value pairs shared by all users; per-machine and per-user
        -- tokens carry a prefix. Tokens are unique without regard to case.
        CREATE TABLE IF NOT EXISTS settings (
            token text PRIMARY KEY,
            value text
        );
        CREATE UNIQUE INDEX IF NOT EXISTS settings_lowertoken_idx ON settings (lower(token));

        -- Rights of the login roles (console, backups, emptying the database).
        CREATE SEQUENCE IF NOT EXISTS permissions_idpermission_seq;
        CREATE TABLE IF NOT EXISTS permissions (
            idpermission integer PRIMARY KEY
                DEFAULT nextval('permissions_idpermission_seq'::regclass),
            username varchar(100) NOT NULL UNIQUE,
            candosql boolean DEFAULT false,
            candobackups boolean DEFAULT false,
            canemptydb boolean DEFAULT false
        );
        ALTER SEQUENCE permissions_idpermission_seq OWNED BY permissions.idpermission;

        -- Translations of report and statement texts, one per language, context and token
        -- (an absent context or token counts as one value).
        CREATE SEQUENCE IF NOT EXISTS translations_idtrad_seq;
        CREATE TABLE IF NOT EXISTS translations (
            idtrad integer PRIMARY KEY DEFAULT nextval('translations_idtrad_seq'::regclass),
            language varchar(2) NOT NULL,
            context text,
            token text,
            translation text,
            UNIQUE NULLS NOT DISTINCT (language, context, token)
        );
        ALTER SEQUENCE translations_idtrad_seq OWNED BY translations.idtrad;

        -- List templates: named choices of the columns a list window shows, per entity
        -- (main table), and their fields.
        CREATE SEQUENCE IF NOT EXISTS listtemplates_idlisttemplate_seq;
        CREATE TABLE IF NOT EXISTS listtemplates (
            idlisttemplate integer PRIMARY KEY
                DEFAULT nextval('listtemplates_idlisttemplate_seq'::regclass),
            name varchar(50) NOT NULL,
            maintable varchar(100) NOT NULL,
            virtualtablename varchar(100),
            UNIQUE (maintable, name)
        );
        ALTER SEQUENCE listtemplates_idlisttemplate_seq OWNED BY listtemplates.idlisttemplate;

        CREATE SEQUENCE IF NOT EXISTS ltfields_idltfield_seq;
        CREATE TABLE IF NOT EXISTS ltfields (
            idltfield integer PRIMARY KEY DEFAULT nextval('ltfields_idltfield_seq'::regclass),
            idlisttemplate integer NOT NULL
                REFERENCES listtemplates (idlisttemplate) ON DELETE CASCADE,
            fieldname varchar(100) NOT NULL,
            UNIQUE (idlisttemplate, fieldname)
        );
        ALTER SEQUENCE ltfields_idltfield_seq OWNED BY ltfields.idltfield;

        -- Countries (territories of the sales). Groups of countries draw their keys from the
        -- same sequence, so that a sales channel's country may be either.
        CREATE SEQUENCE IF NOT EXISTS pays_idpays_seq;
        CREATE TABLE IF NOT EXISTS pays (
            idpays integer PRIMARY KEY DEFAULT nextval('pays_idpays_seq'::regclass),
            pays varchar(50) NOT NULL,
            code2l varchar(2),
            code3l varchar(3),
            highlightweight integer DEFAULT 0,
            priorite integer
        );
        ALTER SEQUENCE pays_idpays_seq OWNED BY pays.idpays;
        CREATE INDEX IF NOT EXISTS pays_code2l_idx ON pays (code2l);
        CREATE INDEX IF NOT EXISTS pays_code3l_idx ON pays (code3l);

        -- Groups of countries and their members.
        CREATE TABLE IF NOT EXISTS groupesdepays (
            idgroupedepays integer PRIMARY KEY DEFAULT nextval('pays_idpays_seq'::regclass),
            nom varchar(60) NOT NULL,
            nbpays integer
        );
        CREATE SEQUENCE IF NOT EXISTS paysingdp_idpaysingdp_seq;
        CREATE TABLE IF NOT EXISTS paysingdp (
            idpaysingdp integer PRIMARY KEY DEFAULT nextval('paysingdp_idpaysingdp_seq'::regclass),
            idpays integer NOT NULL REFERENCES pays (idpays) ON DELETE CASCADE,
            idgroupedepays integer NOT NULL
                REFERENCES groupesdepays (idgroupedepays) ON DELETE CASCADE
        );
        ALTER SEQUENCE paysingdp_idpaysingdp_seq OWNED BY paysingdp.idpaysingdp;
        CREATE INDEX IF NOT EXISTS paysingdp_idgroupedepays_idx ON paysingdp (idgroupedepays);
        CREATE INDEX IF NOT EXISTS paysingdp_idpays_idx ON paysingdp (idpays);

        -- Remembered country texts of the sales reports and the country each stands for;
        -- the texts are stored normalised (unaccent, onlyascii, lower).
        CREATE SEQUENCE IF NOT EXISTS corresppays_id_corresppays_seq;
        CREATE TABLE IF NOT EXISTS corresppays (
            id_corresppays integer PRIMARY KEY
                DEFAULT nextval('corresppays_id_corresppays_seq'::regclass),
            pays varchar(100),
            idpays integer REFERENCES pays (idpays) ON DELETE SET NULL
        );
        ALTER SEQUENCE corresppays_id_corresppays_seq OWNED BY corresppays.id_corresppays;
        CREATE INDEX IF NOT EXISTS corresppays_pays_idx ON corresppays (pays);

        -- Currency rates to the reference currency, one row per currency code.
        CREATE SEQUENCE IF NOT EXISTS currencyrates_idcurrencyrate_seq;
        CREATE TABLE IF NOT EXISTS currencyrates (
            idcurrencyrate integer PRIMARY KEY
                DEFAULT nextval('currencyrates_idcurrencyrate_seq'::regclass),
            currency varchar(40) NOT NULL UNIQUE,
            description varchar(100),
            rate double precision
        );
        ALTER SEQUENCE currencyrates_idcurrencyrate_seq OWNED BY currencyrates.idcurrencyrate;

        -- Companies (labels' legal entities) that issue the statements, with their mail
        -- server, statement pictures, thresholds and society identifiers.
        CREATE SEQUENCE IF NOT EXISTS societes_id_seq;
        CREATE TABLE IF NOT EXISTS societes (
            idsociete integer PRIMARY KEY DEFAULT nextval('societes_id_seq'::regclass),
            nom varchar(40),
            imgtop bytea,
            imgbottom bytea,
            adr1 varchar(50),
            adr2 varchar(50),
            cp varchar(10),
            ville varchar(50),
            scpp_partyid integer,
            scpp_partyname varchar(50),
            scpp_islicensed boolean DEFAULT false,
            seuildereglementlocal double precision,
            seuildereglementetranger double precision,
            seuilsurbrut boolean DEFAULT false,
            idrealm integer,
            idbenefsolorealm integer,
            smtphost varchar(100),
            smtpport integer DEFAULT 587,
            smtpusername varchar(100),
            smtppassword varchar(100),
            smtpdebugemailaddress varchar(100),
            smtpbccemailaddress varchar(100),
            smtpfromemailaddress varchar(100),
            smtpattachmentfile varchar(200),
            smtptemplatefr text,
            smtpattachmentfileen varchar(200),
            smtptemplateen text
        );
        ALTER SEQUENCE societes_id_seq OWNED BY societes.idsociete;

        -- Kinds of distributor (physical, digital, ...).
        CREATE SEQUENCE IF NOT EXISTS typesdistributeurs_idtypedistributeur_seq;
        CREATE TABLE IF NOT EXISTS typesdistributeurs (
            idtypedistributeur integer PRIMARY KEY
                DEFAULT nextval('typesdistributeurs_idtypedistributeur_seq'::regclass),
            libelle varchar(30),
            isphysical boolean DEFAULT false,
            isdigital boolean DEFAULT false,
            ignorequantities boolean DEFAULT false,
            idcategorieanalytique integer
        );
        ALTER SEQUENCE typesdistributeurs_idtypedistributeur_seq
            OWNED BY typesdistributeurs.idtypedistributeur;

        -- Distributors that send sales reports, with their import filter, signature (the
        -- provider name of their codes) and import options.
        CREATE SEQUENCE IF NOT EXISTS distributeurs_iddistributeur_seq;
        CREATE TABLE IF NOT EXISTS distributeurs (
            iddistributeur integer PRIMARY KEY
                DEFAULT nextval('distributeurs_iddistributeur_seq'::regclass),
            idtypedistributeur integer
                REFERENCES typesdistributeurs (idtypedistributeur) ON DELETE SET NULL,
            nom varchar(40),
            filterfilename varchar(200),
            tauxagarder double precision DEFAULT 100,
            signature varchar(10),
            modeleprovenance varchar(200) DEFAULT '*',
            isrcisunique boolean DEFAULT false,
            isdigital boolean DEFAULT false,
            forcestream boolean DEFAULT false,
            upcisuniversal boolean DEFAULT true,
            idcategorieanalytique integer
        );
        ALTER SEQUENCE distributeurs_iddistributeur_seq OWNED BY distributeurs.iddistributeur;

        -- Kinds of support (CD, vinyl, digital release, ...), short or long.
        CREATE SEQUENCE IF NOT EXISTS typessupports_id_seq;
        CREATE TABLE IF NOT EXISTS typessupports (
            idtypesupport integer PRIMARY KEY DEFAULT nextval('typessupports_id_seq'::regclass),
            nom varchar(40),
            supportcourt boolean DEFAULT false,
            poids integer
        );
        ALTER SEQUENCE typessupports_id_seq OWNED BY typessupports.idtypesupport;

        -- Support categories, for abatements per category in the contracts.
        CREATE SEQUENCE IF NOT EXISTS categoriessupports_id_categoriesupport_seq;
        CREATE TABLE IF NOT EXISTS categoriessupports (
            id_categoriesupport integer PRIMARY KEY
                DEFAULT nextval('categoriessupports_id_categoriesupport_seq'::regclass),
            libelle varchar(30)
        );
        ALTER SEQUENCE categoriessupports_id_categoriesupport_seq
            OWNED BY categoriessupports.id_categoriesupport;

        -- Price categories of the supports.
        CREATE SEQUENCE IF NOT EXISTS categoriesprix_idcatprix_seq;
        CREATE TABLE IF NOT EXISTS categoriesprix (
            idcatprix integer PRIMARY KEY DEFAULT nextval('categoriesprix_idcatprix_seq'::regclass),
            nom varchar(40) NOT NULL,
            prix double precision NOT NULL
        );
        ALTER SEQUENCE categoriesprix_idcatprix_seq OWNED BY categoriesprix.idcatprix;

        -- Price bases of the sales channels.
        CREATE SEQUENCE IF NOT EXISTS baseprix_idbaseprix_seq;
        CREATE TABLE IF NOT EXISTS baseprix (
            idbaseprix integer PRIMARY KEY DEFAULT nextval('baseprix_idbaseprix_seq'::regclass),
            libelle varchar(60)
        );
        ALTER SEQUENCE baseprix_idbaseprix_seq OWNED BY baseprix.idbaseprix;

        -- Natures of contract.
        CREATE SEQUENCE IF NOT EXISTS naturescontrats_idnaturecontrat_seq;
        CREATE TABLE IF NOT EXISTS naturescontrats (
            idnaturecontrat integer PRIMARY KEY
                DEFAULT nextval('naturescontrats_idnaturecontrat_seq'::regclass),
            libelle varchar(60)
        );
        ALTER SEQUENCE naturescontrats_idnaturecontrat_seq
            OWNED BY naturescontrats.idnaturecontrat;

        -- Musical genres of the projects.
        CREATE SEQUENCE IF NOT EXISTS genresmusicaux_idgenremusical_seq;
        CREATE TABLE IF NOT EXISTS genresmusicaux (
            idgenremusical integer PRIMARY KEY
                DEFAULT nextval('genresmusicaux_idgenremusical_seq'::regclass),
            libelle varchar(60)
        );
        ALTER SEQUENCE genresmusicaux_idgenremusical_seq OWNED BY genresmusicaux.idgenremusical;

        -- Labels, shared with the other programs of the database (schema public).
        CREATE SEQUENCE IF NOT EXISTS public.labels_idlabel_seq;
        CREATE TABLE IF NOT EXISTS public.labels (
            idlabel integer PRIMARY KEY DEFAULT nextval('public.labels_idlabel_seq'::regclass),
            name varchar(100),
            scpp_labelid varchar(20)
        );
        ALTER SEQUENCE public.labels_idlabel_seq OWNED BY public.labels.idlabel;

        -- Tags put on titles and supports (selections for declarations and exports).
        CREATE SEQUENCE IF NOT EXISTS tags_idtag_seq;
        CREATE TABLE IF NOT EXISTS tags (
            idtag integer PRIMARY KEY DEFAULT nextval('tags_idtag_seq'::regclass),
            name varchar(100)
        );
        ALTER SEQUENCE tags_idtag_seq OWNED BY tags.idtag;

        -- Import batches: sales reports, catalogue imports and bulk loads. The stored totals
        -- and matching status are kept up to date by the server.
        CREATE SEQUENCE IF NOT EXISTS imports_id_seq;
        CREATE TABLE IF NOT EXISTS imports (
            idimport integer PRIMARY KEY DEFAULT nextval('imports_id_seq'::regclass),
            dateimport date DEFAULT CURRENT_DATE,
            type varchar(10),
            subtype varchar(30),
            iddistributeur integer
                REFERENCES distributeurs (iddistributeur) ON DELETE SET NULL,
            notes text,
            filename varchar(200),
            tabname varchar(200),
            datevente date,
            lockeddate timestamp,
            saved_amount double precision,
            saved_amount_original double precision,
            saved_status varchar(100)
        );
        ALTER SEQUENCE imports_id_seq OWNED BY imports.idimport;
        CREATE INDEX IF NOT EXISTS imports_iddistributeur_idx ON imports (iddistributeur);

        -- Rows of a bulk import, one JSON text per row of the source file.
        CREATE SEQUENCE IF NOT EXISTS bulkdata_idbulkdata_seq;
        CREATE TABLE IF NOT EXISTS bulkdata (
            idbulkdata bigint PRIMARY KEY DEFAULT nextval('bulkdata_idbulkdata_seq'::regclass),
            idimport integer NOT NULL REFERENCES imports (idimport) ON DELETE CASCADE,
            rownumber integer,
            data text
        );
        ALTER SEQUENCE bulkdata_idbulkdata_seq OWNED BY bulkdata.idbulkdata;
        CREATE INDEX IF NOT EXISTS bulkdata_idimport_idx ON bulkdata (idimport);

        -- Artists (performers) to whom contracts and beneficiaries belong.
        CREATE SEQUENCE IF NOT EXISTS ad_id_seq;
        CREATE TABLE IF NOT EXISTS artists (
            idad integer PRIMARY KEY DEFAULT nextval('ad_id_seq'::regclass),
            nom varchar(100),
            prenom varchar(30),
            ensommeil boolean DEFAULT false,
            adr1 varchar(30),
            adr2 varchar(30),
            adr3 varchar(30),
            tel varchar(20),
            fax varchar(20),
            email varchar(30),
            notes text,
            datedernierecloture date,
            calccharges boolean DEFAULT false,
            date_saisie timestamp DEFAULT now()
        );
        ALTER SEQUENCE ad_id_seq OWNED BY artists.idad;

        -- Projects (productions) to which titles and supports belong.
        CREATE SEQUENCE IF NOT EXISTS albums_id_seq;
        CREATE TABLE IF NOT EXISTS projets (
            idprojet integer PRIMARY KEY DEFAULT nextval('albums_id_seq'::regclass),
            nom varchar(50),
            gererpaliers boolean DEFAULT false,
            ref varchar(30),
            interprete varchar(30),
            idlabel integer REFERENCES public.labels (idlabel) ON DELETE SET NULL,
            label varchar(30),
            idgenremusical integer
                REFERENCES genresmusicaux (idgenremusical) ON DELETE SET NULL,
            notes text,
            territoires varchar(200),
            anneeorigine varchar(4),
            duree integer,
            datesortie timestamp,
            totalventes integer,
            created timestamp DEFAULT now()
        );
        ALTER SEQUENCE albums_id_seq OWNED BY projets.idprojet;

        -- Titles (recordings).
        CREATE SEQUENCE IF NOT EXISTS titres_idtitre_seq;
        CREATE TABLE IF NOT EXISTS titres (
            idtitre integer PRIMARY KEY DEFAULT nextval('titres_idtitre_seq'::regclass),
            nom varchar(200),
            notes text,
            isrc varchar(15),
            interprete varchar(200),
            minutage double precision,
            projet varchar(60),
            date_saisie timestamp DEFAULT now(),
            idprojet integer REFERENCES projets (idprojet) ON DELETE SET NULL,
            version varchar(100),
            label varchar(100),
            upc varchar(40),
            uniquesppfid varchar(30),
            declarsppf boolean DEFAULT true,
            idimport integer,
            idlabel integer REFERENCES public.labels (idlabel) ON DELETE SET NULL,
            releasedate date,
            scppgenrecode integer
        );
        ALTER SEQUENCE titres_idtitre_seq OWNED BY titres.idtitre;
        CREATE INDEX IF NOT EXISTS titres_idprojet_idx ON titres (idprojet);
        CREATE INDEX IF NOT EXISTS titres_idimport_idx ON titres (idimport);
        CREATE INDEX IF NOT EXISTS titres_isrc_idx ON titres (isrc);
        CREATE INDEX IF NOT EXISTS titres_upper_nom_idx ON titres (upper(nom));

        -- Supports (releases).
        CREATE SEQUENCE IF NOT EXISTS supports_id_seq;
        CREATE TABLE IF NOT EXISTS supports (
            idsupport integer PRIMARY KEY DEFAULT nextval('supports_id_seq'::regclass),
            nom varchar(200),
            ref varchar(40),
            codeean varchar(20),
            interprete varchar(40),
            label varchar(100),
            idlabel integer REFERENCES public.labels (idlabel) ON DELETE SET NULL,
            idtypesupport integer REFERENCES typessupports (idtypesupport) ON DELETE SET NULL,
            idprojet integer REFERENCES projets (idprojet) ON DELETE SET NULL,
            idcatprix integer REFERENCES categoriesprix (idcatprix) ON DELETE SET NULL,
            nbtitres integer,
            forcenbtitrescontrolled integer,
            iscompil boolean DEFAULT false,
            editeurcompil varchar(40),
            iscoffret boolean DEFAULT false,
            declarsppf boolean DEFAULT true,
            declarsdrm boolean DEFAULT false,
            uniquesppfid varchar(30),
            uniquesppfidgood varchar(20),
            forcer_listetitres_decomptes boolean DEFAULT false,
            releasedate date,
            created timestamp DEFAULT now(),
            idimport integer,
            licencepctverse double precision,
            categoriesupport integer
        );
        ALTER SEQUENCE supports_id_seq OWNED BY supports.idsupport;
        CREATE INDEX IF NOT EXISTS supports_idprojet_idx ON supports (idprojet);
        CREATE INDEX IF NOT EXISTS supports_idimport_idx ON supports (idimport);
        CREATE INDEX IF NOT EXISTS supports_codeean_idx ON supports (codeean);
        CREATE INDEX IF NOT EXISTS supports_ref_idx ON supports (ref);
        CREATE INDEX IF NOT EXISTS supports_idtypesupport_idx ON supports (idtypesupport);

        -- Titles carried by a support. The same pair may be linked twice by hand; a
        -- maintenance command removes such repeats.
        CREATE SEQUENCE IF NOT EXISTS titresupport_idtitresupport_seq;
        CREATE TABLE IF NOT EXISTS titresupport (
            idtitresupport integer PRIMARY KEY
                DEFAULT nextval('titresupport_idtitresupport_seq'::regclass),
            idtitre integer NOT NULL REFERENCES titres (idtitre) ON DELETE CASCADE,
            idsupport integer NOT NULL REFERENCES supports (idsupport) ON DELETE CASCADE,
            dealamont double precision
        );
        ALTER SEQUENCE titresupport_idtitresupport_seq OWNED BY titresupport.idtitresupport;
        CREATE INDEX IF NOT EXISTS titresupport_idtitre_idx ON titresupport (idtitre);
        CREATE INDEX IF NOT EXISTS titresupport_idsupport_idx ON titresupport (idsupport);

        -- Supports contained in a box set (idcoffret is the box set's support).
        CREATE SEQUENCE IF NOT EXISTS coffrets_idcoffretserial_seq;
        CREATE TABLE IF NOT EXISTS coffrets (
            idcoffretserial integer PRIMARY KEY
                DEFAULT nextval('coffrets_idcoffretserial_seq'::regclass),
            idcoffret integer NOT NULL REFERENCES supports (idsupport) ON DELETE CASCADE,
            idsupport integer NOT NULL REFERENCES supports (idsupport) ON DELETE CASCADE,
            coeffcoffret double precision,
            idtypedistributeur integer
                REFERENCES typesdistributeurs (idtypedistributeur) ON DELETE SET NULL
        );
        ALTER SEQUENCE coffrets_idcoffretserial_seq OWNED BY coffrets.idcoffretserial;
        CREATE INDEX IF NOT EXISTS coffrets_idcoffret_idx ON coffrets (idcoffret);
        CREATE INDEX IF NOT EXISTS coffrets_idsupport_idx ON coffrets (idsupport);

        -- Categories of a support.
        CREATE SEQUENCE IF NOT EXISTS lienssupportscategories_id_seq;
        CREATE TABLE IF NOT EXISTS lienssupportscategories (
            idliencategoriesupport integer PRIMARY KEY
                DEFAULT nextval('lienssupportscategories_id_seq'::regclass),
            idsupport integer NOT NULL REFERENCES supports (idsupport) ON DELETE CASCADE,
            idcategoriesupport integer NOT NULL
                REFERENCES categoriessupports (id_categoriesupport) ON DELETE CASCADE
        );
        ALTER SEQUENCE lienssupportscategories_id_seq
            OWNED BY lienssupportscategories.idliencategoriesupport;
        CREATE INDEX IF NOT EXISTS lienssupportscategories_idsupport_idx
            ON lienssupportscategories (idsupport);

        -- Tag links: a title or a support carrying a tag.
        CREATE SEQUENCE IF NOT EXISTS taglinks_idtaglink_seq;
        CREATE TABLE IF NOT EXISTS taglinks (
            idtaglink integer PRIMARY KEY DEFAULT nextval('taglinks_idtaglink_seq'::regclass),
            idtag integer NOT NULL REFERENCES tags (idtag) ON DELETE CASCADE,
            idtitre integer REFERENCES titres (idtitre) ON DELETE CASCADE,
            idsupport integer REFERENCES supports (idsupport) ON DELETE CASCADE,
            UNIQUE (idtag, idtitre),
            UNIQUE (idtag, idsupport)
        );
        ALTER SEQUENCE taglinks_idtaglink_seq OWNED BY taglinks.idtaglink;
        CREATE INDEX IF NOT EXISTS taglinks_idtitre_idx ON taglinks (idtitre);
        CREATE INDEX IF NOT EXISTS taglinks_idsupport_idx ON taglinks (idsupport);

        -- Identifiers of titles and supports as the providers know them (barcodes, references,
        -- recording codes, providers' own codes, title and artist), used to match sales lines.
        -- The import batch number stays on a code when its batch is removed.
        CREATE SEQUENCE IF NOT EXISTS codes_idcode_seq;
        CREATE TABLE IF NOT EXISTS codes (
            idcode integer PRIMARY KEY DEFAULT nextval('codes_idcode_seq'::regclass),
            idtitre integer REFERENCES titres (idtitre) ON DELETE CASCADE,
            idsupport integer REFERENCES supports (idsupport) ON DELETE CASCADE,
            idimport integer,
            codetype varchar(20),
            code varchar(40),
            provider varchar(10),
            title varchar(200),
            artist varchar(200),
            created timestamp DEFAULT now(),
            creator text DEFAULT CURRENT_USER
        );
        ALTER SEQUENCE codes_idcode_seq OWNED BY codes.idcode;
        CREATE INDEX IF NOT EXISTS codes_idtitre_idx ON codes (idtitre, codetype, code);
        CREATE INDEX IF NOT EXISTS codes_idsupport_idx ON codes (idsupport, codetype, code);
        CREATE INDEX IF NOT EXISTS codes_idimport_idx ON codes (idimport);
        CREATE INDEX IF NOT EXISTS codes_shortcode_idx
            ON codes (codetype, public.shortcode(code));
        CREATE INDEX IF NOT EXISTS codes_code_idx ON codes (code);

        -- Contracts: the terms under which royalties are paid on titles and supports.
        CREATE SEQUENCE IF NOT EXISTS contrats_id_seq;
        CREATE TABLE IF NOT EXISTS contrats (
            idcontrat integer PRIMARY KEY DEFAULT nextval('contrats_id_seq'::regclass),
            numero varchar(100),
            nomexterne varchar(100),
            idsociete integer REFERENCES societes (idsociete) ON DELETE SET NULL,
            lettrage varchar(1),
            isactive boolean DEFAULT true,
            territoire varchar(100),
            datedebut timestamp,
            datefin timestamp,
            idnaturecontrat integer
                REFERENCES naturescontrats (idnaturecontrat) ON DELETE SET NULL,
            datedebutreversements timestamp,
            datefinreversements timestamp,
            idcontratparent integer REFERENCES contrats (idcontrat) ON DELETE SET NULL,
            idad integer REFERENCES artists (idad) ON DELETE CASCADE,
            datedernierecloture date,
            baseredevance double precision DEFAULT 100,
            abatsupcourts double precision,
            abatcompil double precision,
            qpsynchro double precision,
            tauxcotisationsdrmfr double precision DEFAULT 0,
            tauxcotisationsdrmetr double precision DEFAULT 0,
            nbmoisreintegrationreserves integer DEFAULT 6,
            pctretours double precision,
            pctretourssupcourts double precision,
            libelleprovisions varchar(100),
            tauxmini double precision,
            cp1montantmin double precision, cp1montantmax double precision,
            cp1abatpct double precision, cp1maxqte integer,
            cp1maxabatpct double precision, cp1maxabatpt boolean DEFAULT false,
            cp2montantmin double precision, cp2montantmax double precision,
            cp2abatpct double precision, cp2maxqte integer,
            cp2maxabatpct double precision, cp2maxabatpt boolean DEFAULT false,
            cp3montantmin double precision, cp3montantmax double precision,
            cp3abatpct double precision, cp3maxqte integer,
            cp3maxabatpct double precision, cp3maxabatpt boolean DEFAULT false,
            cp4montantmin double precision, cp4montantmax double precision,
            cp4abatpct double precision, cp4maxqte integer,
            cp4maxabatpct double precision, cp4maxabatpt boolean DEFAULT false,
            memocontrat text,
            notes text,
            equivtitre double precision,
            equivstream double precision DEFAULT 0,
            date_saisie timestamp DEFAULT now(),
            qtereserve double precision,
            soldeanterieur double precision,
            categoriesupport integer,
            abattementcategorie double precision
        );
        ALTER SEQUENCE contrats_id_seq OWNED BY contrats.idcontrat;
        CREATE INDEX IF NOT EXISTS contrats_idad_idx ON contrats (idad);
        CREATE INDEX IF NOT EXISTS contrats_idsociete_idx ON contrats (idsociete);
        CREATE INDEX IF NOT EXISTS contrats_idcontratparent_idx ON contrats (idcontratparent);

        -- Contracts holding rights in a title, with the title's ratio for the contract.
        CREATE SEQUENCE IF NOT EXISTS titrecontrat_id_seq;
        CREATE TABLE IF NOT EXISTS titrecontrat (
            idtitrecontrat integer PRIMARY KEY DEFAULT nextval('titrecontrat_id_seq'::regclass),
            idtitre integer NOT NULL REFERENCES titres (idtitre) ON DELETE CASCADE,
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            ratio double precision
        );
        ALTER SEQUENCE titrecontrat_id_seq OWNED BY titrecontrat.idtitrecontrat;
        CREATE INDEX IF NOT EXISTS titrecontrat_idtitre_idx ON titrecontrat (idtitre);
        CREATE INDEX IF NOT EXISTS titrecontrat_idcontrat_idx ON titrecontrat (idcontrat);

        -- Castings: the share of a support that a contract holds. Rows with nbtitres above 0
        -- are computed from the titles' ratios; rows with nbtitres NULL or 0 are made by hand.
        CREATE SEQUENCE IF NOT EXISTS castings_id_seq;
        CREATE TABLE IF NOT EXISTS castings (
            idcasting integer PRIMARY KEY DEFAULT nextval('castings_id_seq'::regclass),
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            idsupport integer NOT NULL REFERENCES supports (idsupport) ON DELETE CASCADE,
            proratan double precision,
            proratad double precision,
            nbtitres integer
        );
        ALTER SEQUENCE castings_id_seq OWNED BY castings.idcasting;
        CREATE INDEX IF NOT EXISTS castings_idcontrat_idx ON castings (idcontrat);
        CREATE INDEX IF NOT EXISTS castings_idsupport_idx ON castings (idsupport);

        -- Tiers of a contract (quantity or amount limits and the rates between them).
        CREATE SEQUENCE IF NOT EXISTS paliers_idpalier_seq;
        CREATE TABLE IF NOT EXISTS paliers (
            idpalier integer PRIMARY KEY DEFAULT nextval('paliers_idpalier_seq'::regclass),
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            isdefault boolean NOT NULL DEFAULT false,
            name varchar(30),
            qtep1 integer, qtep2 integer, qtep3 integer, qtep4 integer, qtep5 integer,
            qtep6 integer, qtep7 integer, qtep8 integer, qtep9 integer, qtep10 integer,
            qpp1 double precision, qpp2 double precision, qpp3 double precision,
            qpp4 double precision, qpp5 double precision, qpp6 double precision,
            qpp7 double precision, qpp8 double precision, qpp9 double precision,
            qpp10 double precision,
            assessonamounts boolean DEFAULT false,
            amountp1 double precision, amountp2 double precision, amountp3 double precision,
            amountp4 double precision, amountp5 double precision, amountp6 double precision,
            amountp7 double precision, amountp8 double precision, amountp9 double precision,
            idpalier_clonedfrom integer
        );
        ALTER SEQUENCE paliers_idpalier_seq OWNED BY paliers.idpalier;
        CREATE INDEX IF NOT EXISTS paliers_idcontrat_idx ON paliers (idcontrat);

        -- Sales channels of a contract: which sales (distributor, country or group of
        -- countries, distributor type) it pays on and how. idpays is a country or a group.
        CREATE SEQUENCE IF NOT EXISTS canauxvente_id_seq;
        CREATE TABLE IF NOT EXISTS canauxvente (
            idcanalvente integer PRIMARY KEY DEFAULT nextval('canauxvente_id_seq'::regclass),
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            iddistributeur integer REFERENCES distributeurs (iddistributeur),
            idpays integer,
            idtypedistributeur integer REFERENCES typesdistributeurs (idtypedistributeur),
            idbaseprix integer REFERENCES baseprix (idbaseprix) ON DELETE SET NULL,
            coeff double precision,
            coeffdenominateur double precision,
            idpalier integer REFERENCES paliers (idpalier) ON DELETE SET NULL,
            beneficierpaliers boolean DEFAULT true,
            franchirpaliers boolean DEFAULT true,
            gererreserves boolean DEFAULT false,
            gerercpubs boolean DEFAULT false,
            gerersupports boolean DEFAULT true,
            gerertitres boolean DEFAULT true,
            gererstream boolean DEFAULT true,
            signedesquantites integer DEFAULT 0,
            baseredevance double precision NOT NULL DEFAULT 100,
            tauxppdmini double precision,
            tauxppdmaxi double precision,
            sdrmrate_forced_fr double precision,
            sdrmrate_forced_etr double precision,
            libelle varchar(40)
        );
        ALTER SEQUENCE canauxvente_id_seq OWNED BY canauxvente.idcanalvente;
        CREATE INDEX IF NOT EXISTS canauxvente_idcontrat_idx ON canauxvente (idcontrat);

        -- Equivalences of a contract: how many units one support of a type counts for.
        CREATE SEQUENCE IF NOT EXISTS equivalences_idequivalence_seq;
        CREATE TABLE IF NOT EXISTS equivalences (
            idequivalence integer PRIMARY KEY
                DEFAULT nextval('equivalences_idequivalence_seq'::regclass),
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            idtypesupport integer REFERENCES typessupports (idtypesupport),
            coeff double precision
        );
        ALTER SEQUENCE equivalences_idequivalence_seq OWNED BY equivalences.idequivalence;
        CREATE INDEX IF NOT EXISTS equivalences_idcontrat_idx ON equivalences (idcontrat);

        -- Abatements of a contract per support category (and distributor type).
        CREATE SEQUENCE IF NOT EXISTS lienscontratscategories_id_seq;
        CREATE TABLE IF NOT EXISTS lienscontratscategories (
            id integer PRIMARY KEY DEFAULT nextval('lienscontratscategories_id_seq'::regclass),
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            idcategoriesupport integer NOT NULL
                REFERENCES categoriessupports (id_categoriesupport),
            idtypedistributeur integer REFERENCES typesdistributeurs (idtypedistributeur),
            abattement double precision
        );
        ALTER SEQUENCE lienscontratscategories_id_seq OWNED BY lienscontratscategories.id;
        CREATE INDEX IF NOT EXISTS lienscontratscategories_idcontrat_idx
            ON lienscontratscategories (idcontrat);

        -- Provisions for returns kept per contract at a closing, and when they are released.
        CREATE SEQUENCE IF NOT EXISTS provisions_idprov_seq;
        CREATE TABLE IF NOT EXISTS provisions (
            idprov integer PRIMARY KEY DEFAULT nextval('provisions_idprov_seq'::regclass),
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            datecloture date,
            montant double precision,
            dateliberation date
        );
        ALTER SEQUENCE provisions_idprov_seq OWNED BY provisions.idprov;
        CREATE INDEX IF NOT EXISTS provisions_idcontrat_idx ON provisions (idcontrat, datecloture);

        -- Beneficiaries: persons or firms to whom statements are addressed. Their postal and
        -- fiscal details come from the main directory entry (idannuaire_main).
        CREATE SEQUENCE IF NOT EXISTS beneficiaires_id_seq;
        CREATE TABLE IF NOT EXISTS beneficiaires (
            idbeneficiaire integer PRIMARY KEY DEFAULT nextval('beneficiaires_id_seq'::regclass),
            idad integer REFERENCES artists (idad) ON DELETE CASCADE,
            nom varchar(100),
            pseudo varchar(100),
            comment_short varchar(200),
            calcchargessociales boolean DEFAULT false,
            calctva boolean DEFAULT false,
            periodicity integer,
            numerocomptable varchar(40),
            objetdecompte varchar(200),
            prelevementsource double precision,
            isetranger boolean DEFAULT false,
            issociete boolean DEFAULT false,
            numsecu varchar(30),
            enanglais boolean DEFAULT false,
            email varchar(100),
            numtvaintracomm varchar(40),
            adr1 varchar(100),
            adr2 varchar(100),
            adr3 varchar(100),
            adr4 varchar(100),
            adr5 varchar(100),
            proratan double precision,
            proratad double precision,
            idannuaire_main integer
        );
        ALTER SEQUENCE beneficiaires_id_seq OWNED BY beneficiaires.idbeneficiaire;
        CREATE INDEX IF NOT EXISTS beneficiaires_idad_idx ON beneficiaires (idad);

        -- Shares of the beneficiaries in a contract.
        CREATE SEQUENCE IF NOT EXISTS liencontratbenef_idliencontratbenef_seq;
        CREATE TABLE IF NOT EXISTS liencontratbenef (
            idliencontratbenef integer PRIMARY KEY
                DEFAULT nextval('liencontratbenef_idliencontratbenef_seq'::regclass),
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            idbeneficiaire integer NOT NULL
                REFERENCES beneficiaires (idbeneficiaire) ON DELETE CASCADE,
            proratan double precision,
            proratad double precision,
            sortorder varchar(2)
        );
        ALTER SEQUENCE liencontratbenef_idliencontratbenef_seq
            OWNED BY liencontratbenef.idliencontratbenef;
        CREATE INDEX IF NOT EXISTS liencontratbenef_idcontrat_idx ON liencontratbenef (idcontrat);
        CREATE INDEX IF NOT EXISTS liencontratbenef_idbeneficiaire_idx
            ON liencontratbenef (idbeneficiaire);

        -- Balances of a beneficiary per contract, one row per closing.
        CREATE SEQUENCE IF NOT EXISTS benefcontrats_idsoldebenef_seq;
        CREATE TABLE IF NOT EXISTS benefcontrats (
            idsoldebenef integer PRIMARY KEY
                DEFAULT nextval('benefcontrats_idsoldebenef_seq'::regclass),
            idbeneficiaire integer NOT NULL
                REFERENCES beneficiaires (idbeneficiaire) ON DELETE CASCADE,
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            solde double precision,
            datecloture date
        );
        ALTER SEQUENCE benefcontrats_idsoldebenef_seq OWNED BY benefcontrats.idsoldebenef;
        CREATE INDEX IF NOT EXISTS benefcontrats_idbeneficiaire_idx
            ON benefcontrats (idbeneficiaire, idcontrat, datecloture);
        CREATE INDEX IF NOT EXISTS benefcontrats_idcontrat_idx ON benefcontrats (idcontrat);

        -- Financial movements of a beneficiary (advances, payments), optionally for one
        -- contract.
        CREATE SEQUENCE IF NOT EXISTS mvtsfin_idmvtfin_seq;
        CREATE TABLE IF NOT EXISTS mvtsfin (
            idmvtfin integer PRIMARY KEY DEFAULT nextval('mvtsfin_idmvtfin_seq'::regclass),
            idbeneficiaire integer NOT NULL
                REFERENCES beneficiaires (idbeneficiaire) ON DELETE CASCADE,
            dateope date,
            dateetat date,
            libelle varchar(150),
            montant double precision,
            tva boolean DEFAULT false,
            isnet boolean DEFAULT false,
            idcontrat integer REFERENCES contrats (idcontrat) ON DELETE SET NULL,
            hidectrnameonstatement boolean DEFAULT false
        );
        ALTER SEQUENCE mvtsfin_idmvtfin_seq OWNED BY mvtsfin.idmvtfin;
        CREATE INDEX IF NOT EXISTS mvtsfin_idbeneficiaire_idx ON mvtsfin (idbeneficiaire);

        -- Accumulated quantities and turnover of a project under a contract, per closing.
        CREATE SEQUENCE IF NOT EXISTS ventesprojets_idvp_seq;
        CREATE TABLE IF NOT EXISTS ventesprojets (
            idvp integer PRIMARY KEY DEFAULT nextval('ventesprojets_idvp_seq'::regclass),
            idcontrat integer REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            datecloture date,
            qte integer,
            ca numeric(15, 2),
            idprojet integer REFERENCES projets (idprojet) ON DELETE CASCADE
        );
        ALTER SEQUENCE ventesprojets_idvp_seq OWNED BY ventesprojets.idvp;
        CREATE INDEX IF NOT EXISTS ventesprojets_idprojet_idx ON ventesprojets (idprojet);
        CREATE INDEX IF NOT EXISTS ventesprojets_idcontrat_idx ON ventesprojets (idcontrat);

        -- Advertising campaigns and the supports and titles they promote.
        CREATE SEQUENCE IF NOT EXISTS cpubs_id_seq;
        CREATE TABLE IF NOT EXISTS cpubs (
            idcpub integer PRIMARY KEY DEFAULT nextval('cpubs_id_seq'::regclass),
            libelle varchar(40),
            prixnet double precision,
            prixtarif double precision,
            datedebut timestamp,
            datefin timestamp
        );
        ALTER SEQUENCE cpubs_id_seq OWNED BY cpubs.idcpub;

        CREATE SEQUENCE IF NOT EXISTS pubssupp_idpubssupp_seq;
        CREATE TABLE IF NOT EXISTS pubssupp (
            idpubssupp integer PRIMARY KEY DEFAULT nextval('pubssupp_idpubssupp_seq'::regclass),
            idcpub integer NOT NULL REFERENCES cpubs (idcpub) ON DELETE CASCADE,
            idsupport integer NOT NULL REFERENCES supports (idsupport) ON DELETE CASCADE
        );
        ALTER SEQUENCE pubssupp_idpubssupp_seq OWNED BY pubssupp.idpubssupp;
        CREATE INDEX IF NOT EXISTS pubssupp_idcpub_idx ON pubssupp (idcpub);
        CREATE INDEX IF NOT EXISTS pubssupp_idsupport_idx ON pubssupp (idsupport);

        CREATE SEQUENCE IF NOT EXISTS pubstitles_idpubstitles_seq;
        CREATE TABLE IF NOT EXISTS pubstitles (
            idpubstitles integer PRIMARY KEY
                DEFAULT nextval('pubstitles_idpubstitles_seq'::regclass),
            idcpub integer NOT NULL REFERENCES cpubs (idcpub) ON DELETE CASCADE,
            idtitre integer NOT NULL REFERENCES titres (idtitre) ON DELETE CASCADE
        );
        ALTER SEQUENCE pubstitles_idpubstitles_seq OWNED BY pubstitles.idpubstitles;
        CREATE INDEX IF NOT EXISTS pubstitles_idcpub_idx ON pubstitles (idcpub);
        CREATE INDEX IF NOT EXISTS pubstitles_idtitre_idx ON pubstitles (idtitre);

        -- Import rules: values forced on the sales of a distributor, globally or for one
        -- contract.
        CREATE SEQUENCE IF NOT EXISTS rules_idrule_seq;
        CREATE TABLE IF NOT EXISTS rules (
            idrule integer PRIMARY KEY DEFAULT nextval('rules_idrule_seq'::regclass),
            libelle varchar(200),
            iddistributeur integer REFERENCES distributeurs (iddistributeur) ON DELETE CASCADE,
            targettype varchar(1),
            targetid integer,
            salesfield varchar(40),
            valuestr varchar(200),
            valueint integer,
            idtypedistributeur integer
                REFERENCES typesdistributeurs (idtypedistributeur) ON DELETE SET NULL
        );
        ALTER SEQUENCE rules_idrule_seq OWNED BY rules.idrule;

        -- Sales lines, one per line of a distributor's report. A line points to its support
        -- or title (through the code that matched it) and to its territory; removing the
        -- catalogue row or the code leaves the line unmatched. The codes read from the reports
        -- (upc, isrc) are kept whole, punctuation included, until matching normalises them.
        CREATE SEQUENCE IF NOT EXISTS ventes_idvente_seq;
        CREATE TABLE IF NOT EXISTS ventes (
            idvente integer PRIMARY KEY DEFAULT nextval('ventes_idvente_seq'::regclass),
            idsupport integer REFERENCES supports (idsupport) ON DELETE SET NULL,
            qte integer,
            montant double precision,
            datevente date,
            idpays integer REFERENCES pays (idpays) ON DELETE SET NULL,
            iddistributeur integer REFERENCES distributeurs (iddistributeur),
            idtitre integer REFERENCES titres (idtitre) ON DELETE SET NULL,
            idimport integer REFERENCES imports (idimport) ON DELETE CASCADE,
            isstream boolean DEFAULT false,
            date_saisie timestamp DEFAULT now(),
            issynchro boolean DEFAULT false,
            ispub boolean DEFAULT false,
            idtypedistributeur integer
                REFERENCES typesdistributeurs (idtypedistributeur) ON DELETE SET NULL,
            drm double precision,
            codeclient varchar(50),
            country_text varchar(40),
            upc varchar(40),
            isrc varchar(40),
            ref varchar(20),
            tors varchar(1),
            originalamount double precision,
            rcode1 varchar(40),
            rcode1type varchar(20),
            rcode2 varchar(40),
            rcode2type varchar(20),
            rcode3 varchar(40),
            rcode3type varchar(20),
            tcode1 varchar(40),
            tcode1type varchar(20),
            title varchar(200),
            releasetitle varchar(200),
            artists varchar(100),
            releaseartists varchar(100),
            label varchar(50),
            tmpzoneid varchar(200),
            currency varchar(20),
            source varchar(60),
            ppd double precision,
            originalppd double precision,
            originalsource varchar(60),
            idcode integer REFERENCES codes (idcode) ON DELETE SET NULL,
            dateorigin date,
            ratepaid double precision,
            linenumber integer,
            platform_text varchar(40),
            offer_text varchar(200),
            creator text DEFAULT CURRENT_USER,
            created timestamp DEFAULT now()
        );
        ALTER SEQUENCE ventes_idvente_seq OWNED BY ventes.idvente;
        CREATE INDEX IF NOT EXISTS ventes_idimport_idx ON ventes (idimport);
        CREATE INDEX IF NOT EXISTS ventes_idsupport_idx ON ventes (idsupport);
        CREATE INDEX IF NOT EXISTS ventes_idtitre_idx ON ventes (idtitre);
        CREATE INDEX IF NOT EXISTS ventes_idcode_idx ON ventes (idcode);
        CREATE INDEX IF NOT EXISTS ventes_idpays_idx ON ventes (idpays);
        CREATE INDEX IF NOT EXISTS ventes_iddistributeur_idx ON ventes (iddistributeur, datevente);
        CREATE INDEX IF NOT EXISTS ventes_datevente_idx ON ventes (datevente);

        -- Queue of tasks for an outside executor (statement e-mails), with their attachments.
        CREATE SEQUENCE IF NOT EXISTS tasks_idtask_seq;
        CREATE TABLE IF NOT EXISTS tasks (
            idtask integer PRIMARY KEY DEFAULT nextval('tasks_idtask_seq'::regclass),
            tasktype varchar(20) NOT NULL,
            attributes text,
            attachment1 bytea,
            attachment1filename text,
            attachment2 bytea,
            attachment2filename text,
            attachment3 bytea,
            attachment3filename text,
            isactive boolean NOT NULL DEFAULT true,
            created timestamp NOT NULL DEFAULT now(),
            creator text DEFAULT SESSION_USER,
            started timestamp,
            starter text,
            timelasttry timestamp,
            finished timestamp,
            errormessage text
        );
        ALTER SEQUENCE tasks_idtask_seq OWNED BY tasks.idtask;
        CREATE INDEX IF NOT EXISTS tasks_queue_idx ON tasks (timelasttry NULLS FIRST, created)
            WHERE isactive AND started IS NULL AND finished IS NULL;

        -- Runs of the statement calculation, one row per run.
        CREATE SEQUENCE IF NOT EXISTS calculations_idcalculation_seq;
        CREATE TABLE IF NOT EXISTS calculations (
            idcalculation integer PRIMARY KEY
                DEFAULT nextval('calculations_idcalculation_seq'::regclass),
            username text DEFAULT SESSION_USER,
            params text,
            started timestamp DEFAULT now(),
            stopped timestamp,
            reason varchar(200),
            interrupt_username text
        );
        ALTER SEQUENCE calculations_idcalculation_seq OWNED BY calculations.idcalculation;

        -- Work tables of the statement calculation, shared by all users and refilled by
        -- every run: beneficiaries to process, beneficiary x contract, contracts, sales lines
        -- taken, projects, sales that could not be taken, and the functions' trace.
        -- Step 4 replaces them with per-user tables under views of the same names; once it
        -- has, these are not made again.
        IF to_regclass('tmpw_ven') IS NULL THEN
        CREATE TABLE IF NOT EXISTS tmplistebenefs (
            idbeneficiaire integer PRIMARY KEY,
            brutp double precision,
            brutn double precision,
            reserves double precision,
            isdone boolean DEFAULT false,
            soldectr double precision
        );

        CREATE SEQUENCE IF NOT EXISTS tmpbenef_idtmpbenef_seq;
        CREATE TABLE IF NOT EXISTS tmpbenef (
            idtmpbenef integer PRIMARY KEY DEFAULT nextval('tmpbenef_idtmpbenef_seq'::regclass),
            idbeneficiaire integer,
            idcontrat integer,
            idsoc integer,
            idartist integer,
            numctr varchar(100),
            nombenef varchar(100),
            lettrage varchar(1),
            partn double precision,
            partd double precision,
            brut double precision,
            droits double precision,
            soldepre double precision,
            solde double precision,
            nsolde double precision,
            mvts double precision,
            retenuesource double precision,
            res double precision,
            ret double precision,
            sdrm double precision
        );
        ALTER SEQUENCE tmpbenef_idtmpbenef_seq OWNED BY tmpbenef.idtmpbenef;
        CREATE INDEX IF NOT EXISTS tmpbenef_idbeneficiaire_idx ON tmpbenef (idbeneficiaire, idsoc);

        CREATE SEQUENCE IF NOT EXISTS tmpctr_idtmpctr_seq;
        CREATE TABLE IF NOT EXISTS tmpctr (
            idtmpctr integer PRIMARY KEY DEFAULT nextval('tmpctr_idtmpctr_seq'::regclass),
            idcontrat integer,
            idsociete integer,
            lettrage varchar(1),
            nom varchar(100),
            brut double precision,
            baseredevance double precision,
            soldeanterieur double precision,
            nouveausolde double precision,
            ppr double precision,
            retours double precision,
            pctretours double precision,
            pctretourssupcourts double precision,
            idprovision integer,
            datedernierecloture date,
            datedebutdecompte date,
            memocontrat text,
            tauxsdrmfr double precision,
            tauxsdrmetr double precision,
            tauxsdrmfr_special double precision,
            tauxsdrmetr_special double precision,
            totalsdrm double precision
        );
        ALTER SEQUENCE tmpctr_idtmpctr_seq OWNED BY tmpctr.idtmpctr;
        CREATE INDEX IF NOT EXISTS tmpctr_idcontrat_idx ON tmpctr (idcontrat);

        CREATE SEQUENCE IF NOT EXISTS tmpven_idtmpven_seq;
        CREATE TABLE IF NOT EXISTS tmpven (
            idtmpven integer PRIMARY KEY DEFAULT nextval('tmpven_idtmpven_seq'::regclass),
            id integer,
            idcontrat integer,
            idprojet integer,
            iddistributeur integer,
            idtypedistributeur integer,
            uniqueobjectid text,
            provenance varchar(60),
            typedistrib varchar(30),
            taux double precision,
            isstream boolean,
            issynchro boolean,
            qte double precision,
            qteiszero boolean,
            qteaj double precision,
            qteinitiale double precision,
            montant double precision,
            brutad double precision,
            retours double precision,
            pubindicator text,
            refsupport varchar(40),
            typesupport varchar(40),
            nomsupport varchar(200),
            datevente date,
            dateorigin date,
            pays varchar(50),
            libellecanal varchar(40),
            prixu double precision,
            prix double precision,
            coeff double precision,
            baseprix varchar(60),
            prorata double precision,
            ajustsup double precision,
            numpalier integer,
            cumulventes double precision,
            poidspays double precision,
            titles text,
            debug text,
            qteeqtoadd double precision,
            capourventesanterieures double precision,
            assiettesdrm_fr double precision,
            assiettesdrm_etr double precision,
            assiettesdrm_fr_special double precision,
            assiettesdrm_etr_special double precision
        );
        ALTER SEQUENCE tmpven_idtmpven_seq OWNED BY tmpven.idtmpven;
        CREATE INDEX IF NOT EXISTS tmpven_idcontrat_idx ON tmpven (idcontrat);

        CREATE TABLE IF NOT EXISTS tmpprojets (
            idprojet integer,
            idcontrat integer,
            nom varchar(50),
            interprete varchar(200),
            titles text,
            totalventes double precision
        );
        CREATE INDEX IF NOT EXISTS tmpprojets_idcontrat_idx ON tmpprojets (idcontrat, idprojet);

        CREATE TABLE IF NOT EXISTS tmperrors (
            idvente integer,
            idcontrat integer,
            iddistributeur integer,
            idtypedistributeur integer,
            idpays integer,
            idtitre integer,
            idsupport integer,
            qte double precision,
            montant double precision,
            typ varchar(40),
            msg text
        );

        CREATE SEQUENCE IF NOT EXISTS debug_ser_seq;
        CREATE TABLE IF NOT EXISTS debug (
            ser bigint PRIMARY KEY DEFAULT nextval('debug_ser_seq'::regclass),
            dt timestamp DEFAULT clock_timestamp(),
            t text
        );
        ALTER SEQUENCE debug_ser_seq OWNED BY debug.ser;
        END IF;

        -- Identifiers given to recordings declared to a collecting society, per declarant;
        -- shared with the other programs (schema public) and never changed once written. A
        -- number is given once per declarant, even by two declarations made at the same time.
        CREATE SEQUENCE IF NOT EXISTS public.registrationtracking_idregistrationtracking_seq;
        CREATE TABLE IF NOT EXISTS public.registrationtracking (
            idregistrationtracking integer PRIMARY KEY
                DEFAULT nextval('public.registrationtracking_idregistrationtracking_seq'::regclass),
            iddistributeur integer NOT NULL,
            partner text NOT NULL,
            regtype text NOT NULL,
            regvalue text NOT NULL,
            seq integer NOT NULL,
            created timestamp DEFAULT now(),
            UNIQUE (iddistributeur, regtype, partner, regvalue),
            UNIQUE (iddistributeur, regtype, partner, seq)
        );
        ALTER SEQUENCE public.registrationtracking_idregistrationtracking_seq
            OWNED BY public.registrationtracking.idregistrationtracking;

        -- Artists under the name the shared directory sheet joins them by.
        CREATE OR REPLACE VIEW ad AS SELECT * FROM artists;

        -- A beneficiary that goes away takes its directory links with it.
        DROP TRIGGER IF EXISTS beneficiaires_directorylinks ON beneficiaires;
        CREATE TRIGGER beneficiaires_directorylinks AFTER DELETE ON beneficiaires
            FOR EACH ROW EXECUTE FUNCTION beneficiaires_delete_directorylinks();

        INSERT INTO dbversion (step, description) VALUES (1, 'Tables of the product');
        applied := applied + 1;
    END IF;

    ---------------------------------------------------------------------------------------
    -- Step 2: the rows the program needs from the start: the configuration row, the
    -- countries (ISO 3166 names in French, keyed by their ISO number; groups of countries
    -- take keys above them), and a "default" list template for every listable entity.
    ---------------------------------------------------------------------------------------
    IF NOT EXISTS (SELECT 1 FROM dbversion WHERE step = 2) THEN
        INSERT INTO config (idconfig) VALUES (1) ON CONFLICT (idconfig) DO NOTHING;

        INSERT INTO pays (idpays, pays, code2l, code3l, priorite)
        VALUES
        (4, 'Afghanistan', 'AF', 'AFG', 1),
        (710, 'Afrique du Sud', 'ZA', 'ZAF', 2),
        (248, 'Åland, Îles', 'AX', 'ALA', 3),
        (8, 'Albanie', 'AL', 'ALB', 4),
        (12, 'Algérie', 'DZ', 'DZA', 5),
        (276, 'Allemagne', 'DE', 'DEU', 6),
        (20, 'Andorre', 'AD', 'AND', 7),
        (24, 'Angola', 'AO', 'AGO', 8),
        (660, 'Anguilla', 'AI', 'AIA', 9),
        (10, 'Antarctique', 'AQ', 'ATA', 10),
        (28, 'Antigua-et-Barbuda', 'AG', 'ATG', 11),
        (682, 'Arabie saoudite', 'SA', 'SAU', 12),
        (32, 'Argentine', 'AR', 'ARG', 13),
        (51, 'Arménie', 'AM', 'ARM', 14),
        (533, 'Aruba', 'AW', 'ABW', 15),
        (36, 'Australie', 'AU', 'AUS', 16),
        (40, 'Autriche', 'AT', 'AUT', 17),
        (31, 'Azerbaïdjan', 'AZ', 'AZE', 18),
        (44, 'Bahamas', 'BS', 'BHS', 19),
        (48, 'Bahreïn', 'BH', 'BHR', 20),
        (50, 'Bangladesh', 'BD', 'BGD', 21),
        (52, 'Barbade', 'BB', 'BRB', 22),
        (112, 'Bélarus', 'BY', 'BLR', 23),
        (56, 'Belgique', 'BE', 'BEL', 24),
        (84, 'Belize', 'BZ', 'BLZ', 25),
        (204, 'Bénin', 'BJ', 'BEN', 26),
        (60, 'Bermudes', 'BM', 'BMU', 27),
        (64, 'Bhoutan', 'BT', 'BTN', 28),
        (104, 'Birmanie', 'MM', 'MMR', 29),
        (68, 'Bolivie, état plurinational de', 'BO', 'BOL', 30),
        (535, 'Bonaire, Saint-Eustache et Saba', 'BQ', 'BES', 31),
        (70, 'Bosnie-Herzégovine', 'BA', 'BIH', 32),
        (72, 'Botswana', 'BW', 'BWA', 33),
        (76, 'Brésil', 'BR', 'BRA', 34),
        (96, 'Brunéi Darussalam', 'BN', 'BRN', 35),
        (100, 'Bulgarie', 'BG', 'BGR', 36),
        (854, 'Burkina Faso', 'BF', 'BFA', 37),
        (108, 'Burundi', 'BI', 'BDI', 38),
        (116, 'Cambodge', 'KH', 'KHM', 39),
        (120, 'Cameroun', 'CM', 'CMR', 40),
        (124, 'Canada', 'CA', 'CAN', 41),
        (132, 'Cap-Vert', 'CV', 'CPV', 42),
        (152, 'Chili', 'CL', 'CHL', 43),
        (156, 'Chine', 'CN', 'CHN', 44),
        (162, 'Christmas, Île', 'CX', 'CXR', 45),
        (196, 'Chypre', 'CY', 'CYP', 46),
        (166, 'Cocos (Keeling), Îles', 'CC', 'CCK', 47),
        (170, 'Colombie', 'CO', 'COL', 48),
        (174, 'Comores', 'KM', 'COM', 49),
        (410, 'Corée, République de', 'KR', 'KOR', 50),
        (408, 'Corée, République populaire démocratique de', 'KP', 'PRK', 51),
        (188, 'Costa Rica', 'CR', 'CRI', 52),
        (384, 'Côte d''Ivoire', 'CI', 'CIV', 53),
        (191, 'Croatie', 'HR', 'HRV', 54),
        (192, 'Cuba', 'CU', 'CUB', 55),
        (531, 'Curaçao', 'CW', 'CUW', 56),
        (208, 'Danemark', 'DK', 'DNK', 57),
        (262, 'Djibouti', 'DJ', 'DJI', 58),
        (212, 'Dominique', 'DM', 'DMA', 59),
        (818, 'Égypte', 'EG', 'EGY', 60),
        (784, 'Émirats arabes unis', 'AE', 'ARE', 61),
        (218, 'Équateur', 'EC', 'ECU', 62),
        (232, 'Érythrée', 'ER', 'ERI', 63),
        (724, 'Espagne', 'ES', 'ESP', 64),
        (233, 'Estonie', 'EE', 'EST', 65),
        (748, 'Eswatini', 'SZ', 'SWZ', 66),
        (840, 'États-Unis', 'US', 'USA', 67),
        (231, 'Éthiopie', 'ET', 'ETH', 68),
        (242, 'Fidji', 'FJ', 'FJI', 69),
        (246, 'Finlande', 'FI', 'FIN', 70),
        (250, 'France', 'FR', 'FRA', 71),
        (266, 'Gabon', 'GA', 'GAB', 72),
        (270, 'Gambie', 'GM', 'GMB', 73),
        (268, 'Géorgie', 'GE', 'GEO', 74),
        (239, 'Géorgie du Sud et les îles Sandwich du Sud', 'GS', 'SGS', 75),
        (288, 'Ghana', 'GH', 'GHA', 76),
        (292, 'Gibraltar', 'GI', 'GIB', 77),
        (300, 'Grèce', 'GR', 'GRC', 78),
        (308, 'Grenade', 'GD', 'GRD', 79),
        (304, 'Groënland', 'GL', 'GRL', 80),
        (312, 'Guadeloupe', 'GP', 'GLP', 81),
        (316, 'Guam', 'GU', 'GUM', 82),
        (320, 'Guatemala', 'GT', 'GTM', 83),
        (831, 'Guernesey', 'GG', 'GGY', 84),
        (324, 'Guinée', 'GN', 'GIN', 85),
        (226, 'Guinée Équatoriale', 'GQ', 'GNQ', 86),
        (624, 'Guinée-Bissau', 'GW', 'GNB', 87),
        (328, 'Guyana', 'GY', 'GUY', 88),
        (254, 'Guyane française', 'GF', 'GUF', 89),
        (332, 'Haïti', 'HT', 'HTI', 90),
        (340, 'Honduras', 'HN', 'HND', 91),
        (344, 'Hong Kong', 'HK', 'HKG', 92),
        (348, 'Hongrie', 'HU', 'HUN', 93),
        (74, 'île Bouvet', 'BV', 'BVT', 94),
        (833, 'Île de Man', 'IM', 'IMN', 95),
        (574, 'île Norfolk', 'NF', 'NFK', 96),
        (136, 'îles Caïmans', 'KY', 'CYM', 97),
        (184, 'îles Cook', 'CK', 'COK', 98),
        (234, 'îles Féroé', 'FO', 'FRO', 99),
        (334, 'îles Heard-et-MacDonald', 'HM', 'HMD', 100),
        (580, 'Îles Mariannes du Nord', 'MP', 'MNP', 101),
        (584, 'Îles Marshall', 'MH', 'MHL', 102),
        (581, 'Îles mineures éloignées des États-Unis', 'UM', 'UMI', 103),
        (612, 'Îles Pitcairn', 'PN', 'PCN', 104),
        (796, 'îles Turques-et-Caïques', 'TC', 'TCA', 105),
        (92, 'Îles Vierges britanniques', 'VG', 'VGB', 106),
        (850, 'Îles Vierges, États-Unis', 'VI', 'VIR', 107),
        (356, 'Inde', 'IN', 'IND', 108),
        (360, 'Indonésie', 'ID', 'IDN', 109),
        (368, 'Irak', 'IQ', 'IRQ', 110),
        (364, 'Iran, République islamique d''', 'IR', 'IRN', 111),
        (372, 'Irlande', 'IE', 'IRL', 112),
        (352, 'Islande', 'IS', 'ISL', 113),
        (376, 'Israël', 'IL', 'ISR', 114),
        (380, 'Italie', 'IT', 'ITA', 115),
        (388, 'Jamaïque', 'JM', 'JAM', 116),
        (392, 'Japon', 'JP', 'JPN', 117),
        (832, 'Jersey', 'JE', 'JEY', 118),
        (400, 'Jordanie', 'JO', 'JOR', 119),
        (398, 'Kazakhstan', 'KZ', 'KAZ', 120),
        (404, 'Kenya', 'KE', 'KEN', 121),
        (417, 'Kirghizistan', 'KG', 'KGZ', 122),
        (296, 'Kiribati', 'KI', 'KIR', 123),
        (414, 'Koweït', 'KW', 'KWT', 124),
        (418, 'Lao, République démocratique populaire', 'LA', 'LAO', 125),
        (426, 'Lesotho', 'LS', 'LSO', 126),
        (428, 'Lettonie', 'LV', 'LVA', 127),
        (422, 'Liban', 'LB', 'LBN', 128),
        (430, 'Libéria', 'LR', 'LBR', 129),
        (434, 'Libye', 'LY', 'LBY', 130),
        (438, 'Liechtenstein', 'LI', 'LIE', 131),
        (440, 'Lituanie', 'LT', 'LTU', 132),
        (442, 'Luxembourg', 'LU', 'LUX', 133),
        (446, 'Macau', 'MO', 'MAC', 134),
        (807, 'Macédoine du Nord', 'MK', 'MKD', 135),
        (450, 'Madagascar', 'MG', 'MDG', 136),
        (458, 'Malaisie', 'MY', 'MYS', 137),
        (454, 'Malawi', 'MW', 'MWI', 138),
        (462, 'Maldives', 'MV', 'MDV', 139),
        (466, 'Mali', 'ML', 'MLI', 140),
        (238, 'Malouines, Îles (Falkland)', 'FK', 'FLK', 141),
        (470, 'Malte', 'MT', 'MLT', 142),
        (504, 'Maroc', 'MA', 'MAR', 143),
        (474, 'Martinique', 'MQ', 'MTQ', 144),
        (480, 'Maurice', 'MU', 'MUS', 145),
        (478, 'Mauritanie', 'MR', 'MRT', 146),
        (175, 'Mayotte', 'YT', 'MYT', 147),
        (484, 'Mexique', 'MX', 'MEX', 148),
        (583, 'Micronésie, États fédérés de', 'FM', 'FSM', 149),
        (498, 'Moldova, République de', 'MD', 'MDA', 150),
        (492, 'Monaco', 'MC', 'MCO', 151),
        (496, 'Mongolie', 'MN', 'MNG', 152),
        (499, 'Monténégro', 'ME', 'MNE', 153),
        (500, 'Montserrat', 'MS', 'MSR', 154),
        (508, 'Mozambique', 'MZ', 'MOZ', 155),
        (516, 'Namibie', 'NA', 'NAM', 156),
        (520, 'Nauru', 'NR', 'NRU', 157),
        (524, 'Népal', 'NP', 'NPL', 158),
        (558, 'Nicaragua', 'NI', 'NIC', 159),
        (562, 'Niger', 'NE', 'NER', 160),
        (566, 'Nigeria', 'NG', 'NGA', 161),
        (570, 'Nioue', 'NU', 'NIU', 162),
        (578, 'Norvège', 'NO', 'NOR', 163),
        (540, 'Nouvelle-Calédonie', 'NC', 'NCL', 164),
        (554, 'Nouvelle-Zélande', 'NZ', 'NZL', 165),
        (512, 'Oman', 'OM', 'OMN', 166),
        (800, 'Ouganda', 'UG', 'UGA', 167),
        (860, 'Ouzbékistan', 'UZ', 'UZB', 168),
        (586, 'Pakistan', 'PK', 'PAK', 169),
        (585, 'Palaos', 'PW', 'PLW', 170),
        (275, 'Palestine, État de', 'PS', 'PSE', 171),
        (591, 'Panama', 'PA', 'PAN', 172),
        (598, 'Papouasie-Nouvelle-Guinée', 'PG', 'PNG', 173),
        (600, 'Paraguay', 'PY', 'PRY', 174),
        (528, 'Pays-Bas', 'NL', 'NLD', 175),
        (604, 'Pérou', 'PE', 'PER', 176),
        (608, 'Philippines', 'PH', 'PHL', 177),
        (616, 'Pologne', 'PL', 'POL', 178),
        (258, 'Polynésie française', 'PF', 'PYF', 179),
        (630, 'Porto Rico', 'PR', 'PRI', 180),
        (620, 'Portugal', 'PT', 'PRT', 181),
        (634, 'Qatar', 'QA', 'QAT', 182),
        (140, 'République centrafricaine', 'CF', 'CAF', 183),
        (180, 'République démocratique du Congo', 'CD', 'COD', 184),
        (214, 'République dominicaine', 'DO', 'DOM', 185),
        (178, 'République du Congo', 'CG', 'COG', 186),
        (638, 'Réunion, Île de la', 'RE', 'REU', 187),
        (642, 'Roumanie', 'RO', 'ROU', 188),
        (826, 'Royaume-Uni', 'GB', 'GBR', 189),
        (643, 'Russie, Fédération de', 'RU', 'RUS', 190),
        (646, 'Rwanda', 'RW', 'RWA', 191),
        (732, 'Sahara occidental', 'EH', 'ESH', 192),
        (652, 'Saint-Barthélemy', 'BL', 'BLM', 193),
        (659, 'Saint-Christophe-et-Niévès', 'KN', 'KNA', 194),
        (674, 'Saint-Marin', 'SM', 'SMR', 195),
        (663, 'Saint-Martin (partie française)', 'MF', 'MAF', 196),
        (534, 'Saint-Martin (partie néerlandaise)', 'SX', 'SXM', 197),
        (666, 'Saint-Pierre-et-Miquelon', 'PM', 'SPM', 198),
        (336, 'Saint-Siège (état de la cité du Vatican)', 'VA', 'VAT', 199),
        (670, 'Saint-Vincent-et-les-Grenadines', 'VC', 'VCT', 200),
        (654, 'Sainte-Hélène, Ascension et Tristan da Cunha', 'SH', 'SHN', 201),
        (662, 'Sainte-Lucie', 'LC', 'LCA', 202),
        (90, 'Salomon, Îles', 'SB', 'SLB', 203),
        (222, 'Salvador', 'SV', 'SLV', 204),
        (882, 'Samoa', 'WS', 'WSM', 205),
        (16, 'Samoa américaines', 'AS', 'ASM', 206),
        (678, 'Sao Tomé-et-Principe', 'ST', 'STP', 207),
        (686, 'Sénégal', 'SN', 'SEN', 208),
        (688, 'Serbie', 'RS', 'SRB', 209),
        (690, 'Seychelles', 'SC', 'SYC', 210),
        (694, 'Sierra Leone', 'SL', 'SLE', 211),
        (702, 'Singapour', 'SG', 'SGP', 212),
        (703, 'Slovaquie', 'SK', 'SVK', 213),
        (705, 'Slovénie', 'SI', 'SVN', 214),
        (706, 'Somalie', 'SO', 'SOM', 215),
        (729, 'Soudan', 'SD', 'SDN', 216),
        (728, 'Soudan du Sud', 'SS', 'SSD', 217),
        (144, 'Sri Lanka', 'LK', 'LKA', 218),
        (752, 'Suède', 'SE', 'SWE', 219),
        (756, 'Suisse', 'CH', 'CHE', 220),
        (740, 'Surinam', 'SR', 'SUR', 221),
        (744, 'Svalbard et île Jan Mayen', 'SJ', 'SJM', 222),
        (760, 'Syrienne, République arabe', 'SY', 'SYR', 223),
        (762, 'Tadjikistan', 'TJ', 'TJK', 224),
        (158, 'Taïwan, province de Chine', 'TW', 'TWN', 225),
        (834, 'Tanzanie, République unie de', 'TZ', 'TZA', 226),
        (148, 'Tchad', 'TD', 'TCD', 227),
        (203, 'Tchéquie', 'CZ', 'CZE', 228),
        (260, 'Terres australes françaises', 'TF', 'ATF', 229),
        (86, 'Territoire britannique de l''océan Indien', 'IO', 'IOT', 230),
        (764, 'Thaïlande', 'TH', 'THA', 231),
        (626, 'Timor oriental', 'TL', 'TLS', 232),
        (768, 'Togo', 'TG', 'TGO', 233),
        (772, 'Tokelau', 'TK', 'TKL', 234),
        (776, 'Tonga', 'TO', 'TON', 235),
        (780, 'Trinité-et-Tobago', 'TT', 'TTO', 236),
        (788, 'Tunisie', 'TN', 'TUN', 237),
        (792, 'Türkiye', 'TR', 'TUR', 238),
        (795, 'Turkménistan', 'TM', 'TKM', 239),
        (798, 'Tuvalu', 'TV', 'TUV', 240),
        (804, 'Ukraine', 'UA', 'UKR', 241),
        (858, 'Uruguay', 'UY', 'URY', 242),
        (548, 'Vanuatu', 'VU', 'VUT', 243),
        (862, 'Vénézuela, république bolivarienne du', 'VE', 'VEN', 244),
        (704, 'Viêt Nam', 'VN', 'VNM', 245),
        (876, 'Wallis et Futuna', 'WF', 'WLF', 246),
        (887, 'Yémen', 'YE', 'YEM', 247),
        (894, 'Zambie', 'ZM', 'ZMB', 248),
        (716, 'Zimbabwe', 'ZW', 'ZWE', 249)
        ON CONFLICT (idpays) DO NOTHING;
        PERFORM setval('pays_idpays_seq'::regclass,
                       GREATEST(1000, (SELECT max(idpays) FROM pays),
                                COALESCE((SELECT max(idgroupedepays) FROM groupesdepays), 0)));

        INSERT INTO listtemplates (name, maintable, virtualtablename)
        VALUES ('default', 'titres', 'titres'),
               ('default', 'ventes', 'ventes'),
               ('default', 'supports', 'supports'),
               ('default', 'artists', 'artists'),
               ('default', 'contrats', 'contrats'),
               ('default', 'projets', 'projets'),
               ('default', 'beneficiaires', 'beneficiaires'),
               ('default', 'public.annuaire', 'annuaire')
        ON CONFLICT (maintable, name) DO NOTHING;

        INSERT INTO ltfields (idlisttemplate, fieldname)
        SELECT lt.idlisttemplate, f.fieldname
        FROM (VALUES
            ('titres', 'idtitre'), ('titres', 'nom'), ('titres', 'interprete'),
            ('titres', 'isrc'), ('titres', 'version'), ('titres', 'nomprojet'),
            ('titres', 'label'), ('titres', 'nbcontrats'), ('titres', 'hasventes'),
            ('ventes', 'idvente'), ('ventes', 'datevente'), ('ventes', 'nomdistributeur'),
            ('ventes', 'nompays'), ('ventes', 'tors'), ('ventes', 'nomtitre'),
            ('ventes', 'nomsupport'), ('ventes', 'refsupport'), ('ventes', 'qte'),
            ('ventes', 'ppd'), ('ventes', 'montant'), ('ventes', 'currency'),
            ('ventes', 'originalamount'), ('ventes', 'isstream'), ('ventes', 'idimport'),
            ('supports', 'idsupport'), ('supports', 'ref'), ('supports', 'nom'),
            ('supports', 'interprete'), ('supports', 'codeean'), ('supports', 'typesupport'),
            ('supports', 'nomprojet'), ('supports', 'nbtitres'),
            ('supports', 'nbtitresrattaches'), ('supports', 'label'), ('supports', 'hasventes'),
            ('artists', 'idad'), ('artists', 'nom'), ('artists', 'prenom'),
            ('artists', 'ensommeil'), ('artists', 'nbcontrats'), ('artists', 'nbbeneficiaires'),
            ('contrats', 'idcontrat'), ('contrats', 'numero'), ('contrats', 'nomad'),
            ('contrats', 'nomsociete'), ('contrats', 'isactive'), ('contrats', 'datedebut'),
            ('contrats', 'datefin'), ('contrats', 'lettrage'), ('contrats', 'nbtitres'),
            ('contrats', 'nbbenefs'), ('contrats', 'nomsbenefs'),
            ('projets', 'idprojet'), ('projets', 'nom'), ('projets', 'ref'),
            ('projets', 'interprete'), ('projets', 'label'), ('projets', 'created'),
            ('beneficiaires', 'idbeneficiaire'), ('beneficiaires', 'nom'),
            ('beneficiaires', 'pseudo'), ('beneficiaires', 'nomad'), ('beneficiaires', 'email'),
            ('beneficiaires', 'enanglais'), ('beneficiaires', 'numerocomptable'),
            ('beneficiaires', 'nbcontrats'), ('beneficiaires', 'comment_short'),
            ('public.annuaire', 'idannuaire'), ('public.annuaire', 'fullname'),
            ('public.annuaire', 'email'), ('public.annuaire', 'isforeign'),
            ('public.annuaire', 'issociete'), ('public.annuaire', 'enanglais'),
            ('public.annuaire', 'nbconnectedbenefs'), ('public.annuaire', 'artistsnames')
        ) AS f (maintable, fieldname)
        JOIN listtemplates lt ON lt.maintable = f.maintable AND lt.name = 'default'
        ON CONFLICT (idlisttemplate, fieldname) DO NOTHING;

        INSERT INTO dbversion (step, description) VALUES (2, 'Configuration row, countries, default list templates');
        applied := applied + 1;
    END IF;

    ---------------------------------------------------------------------------------------
    -- Step 3: the two kinds of distributor that the sales and the declarations tell apart;
    -- the configuration window edits their flags but adds no kind.
    ---------------------------------------------------------------------------------------
    IF NOT EXISTS (SELECT 1 FROM dbversion WHERE step = 3) THEN
        INSERT INTO typesdistributeurs (libelle, isphysical, isdigital)
        SELECT v.libelle, v.isphysical, v.isdigital
        FROM (VALUES ('Physique', true, false), ('Numérique', false, true))
             AS v (libelle, isphysical, isdigital)
        WHERE NOT EXISTS (SELECT 1 FROM typesdistributeurs t WHERE t.libelle = v.libelle);

        INSERT INTO dbversion (step, description) VALUES (3, 'Kinds of distributor');
        applied := applied + 1;
    END IF;

    ---------------------------------------------------------------------------------------
    -- Step 4: the statement calculation's work tables, one set of rows per login role; the
    -- record of the sales each closure paid; price base codes; exact running totals of the
    -- projects.
    ---------------------------------------------------------------------------------------
    IF NOT EXISTS (SELECT 1 FROM dbversion WHERE step = 4) THEN
        -- The shared work tables of step 1 go: their rows are scratch that any run makes
        -- again. Each base table below holds every user's rows with the user's login role;
        -- the view with the readers' name shows and takes only the session user's.
        -- Only tables are dropped: once this step has run, the names are views.
        FOR oldtable IN
            SELECT c.oid::regclass FROM pg_class c
            WHERE c.relnamespace = (SELECT n.oid FROM pg_namespace n WHERE n.nspname = target)
              AND c.relkind = 'r'
              AND c.relname IN ('tmplistebenefs', 'tmpbenef', 'tmpctr', 'tmpven', 'tmpprojets',
                                'tmperrors', 'debug')
        LOOP
            EXECUTE format('DROP TABLE %s', oldtable);
        END LOOP;
        CREATE SEQUENCE IF NOT EXISTS tmpw_debug_ser_seq;
        CREATE UNLOGGED TABLE IF NOT EXISTS tmpw_debug (
            ser bigint PRIMARY KEY DEFAULT nextval('tmpw_debug_ser_seq'::regclass),
            username text NOT NULL DEFAULT session_user,
            dt timestamp DEFAULT clock_timestamp(),
            t text
        );
        ALTER SEQUENCE tmpw_debug_ser_seq OWNED BY tmpw_debug.ser;
        CREATE INDEX IF NOT EXISTS tmpw_debug_username_idx ON tmpw_debug (username);

        CREATE UNLOGGED TABLE IF NOT EXISTS tmpw_listebenefs (
            username text NOT NULL DEFAULT session_user,
            idbeneficiaire integer NOT NULL,
            brutp numeric(20, 2),
            brutn numeric(20, 2),
            reserves numeric(20, 2),
            isdone boolean DEFAULT false,
            soldectr numeric(20, 2),
            PRIMARY KEY (username, idbeneficiaire)
        );

        CREATE SEQUENCE IF NOT EXISTS tmpw_benef_idtmpbenef_seq;
        CREATE UNLOGGED TABLE IF NOT EXISTS tmpw_benef (
            idtmpbenef bigint PRIMARY KEY DEFAULT nextval('tmpw_benef_idtmpbenef_seq'::regclass),
            username text NOT NULL DEFAULT session_user,
            idbeneficiaire integer,
            idcontrat integer,
            idsoc integer,
            idartist integer,
            numctr varchar(100),
            nombenef varchar(100),
            lettrage varchar(20),
            partn numeric(18, 6),
            partd numeric(18, 6),
            brut numeric(18, 4),
            droits numeric(18, 4),
            benefshare numeric(20, 2),
            soldepre numeric(20, 2),
            mvts numeric(20, 2),
            solde numeric(20, 2),
            nsolde numeric(20, 2),
            retenuesource numeric(12, 4),
            res numeric(20, 2),
            ret numeric(20, 2),
            sdrm numeric(20, 2)
        );
        ALTER SEQUENCE tmpw_benef_idtmpbenef_seq OWNED BY tmpw_benef.idtmpbenef;
        CREATE INDEX IF NOT EXISTS tmpw_benef_username_idx
            ON tmpw_benef (username, idbeneficiaire, idsoc);

        CREATE SEQUENCE IF NOT EXISTS tmpw_ctr_idtmpctr_seq;
        CREATE UNLOGGED TABLE IF NOT EXISTS tmpw_ctr (
            idtmpctr bigint PRIMARY KEY DEFAULT nextval('tmpw_ctr_idtmpctr_seq'::regclass),
            username text NOT NULL DEFAULT session_user,
            idcontrat integer,
            idsociete integer,
            lettrage varchar(1),
            nom varchar(100),
            memocontrat text,
            baseredevance numeric(12, 4),
            pctretours numeric(12, 4),
            pctretourssupcourts numeric(12, 4),
            datedernierecloture date,
            datedebutdecompte date,
            datefindecompte date,
            idcalculation integer,
            brut numeric(18, 4),
            retours numeric(18, 4),
            ppr numeric(18, 4),
            idprovision integer,
            idprovisions integer[],
            tauxsdrmfr numeric(12, 4),
            tauxsdrmetr numeric(12, 4),
            tauxsdrmfr_special numeric(12, 4),
            tauxsdrmetr_special numeric(12, 4),
            totalsdrm numeric(18, 4),
            soldeanterieur numeric(20, 2),
            nouveausolde numeric(20, 2)
        );
        ALTER SEQUENCE tmpw_ctr_idtmpctr_seq OWNED BY tmpw_ctr.idtmpctr;
        CREATE INDEX IF NOT EXISTS tmpw_ctr_username_idx ON tmpw_ctr (username, idcontrat);

        CREATE SEQUENCE IF NOT EXISTS tmpw_ven_idtmpven_seq;
        CREATE UNLOGGED TABLE IF NOT EXISTS tmpw_ven (
            idtmpven bigint PRIMARY KEY DEFAULT nextval('tmpw_ven_idtmpven_seq'::regclass),
            username text NOT NULL DEFAULT session_user,
            id integer,
            idcontrat integer,
            idprojet integer,
            iddistributeur integer,
            idtypedistributeur integer,
            uniqueobjectid text,
            provenance varchar(60),
            typedistrib varchar(30),
            pays varchar(50),
            poidspays integer,
            datevente date,
            dateorigin date,
            isstream boolean,
            issynchro boolean,
            libellecanal text,
            baseprix integer,
            coeff numeric(12, 4),
            taux numeric(12, 4),
            prixu numeric(18, 8),
            prix numeric(18, 8),
            qte numeric(18, 4),
            qteinitiale numeric(18, 4),
            qteaj numeric(18, 4),
            qteiszero boolean,
            montant numeric(18, 4),
            drm numeric(18, 4),
            brut numeric(18, 4),
            brutad numeric(18, 4),
            retours numeric(18, 4),
            pubindicator boolean,
            refsupport varchar(40),
            typesupport varchar(40),
            nomsupport varchar(200),
            supportcourt boolean,
            titles text,
            equivalence numeric(18, 6),
            proratan numeric(18, 6),
            proratad numeric(18, 6),
            prorata text,
            ajustsup numeric(18, 6),
            numpalier integer,
            cumulventes numeric(18, 4),
            qteeqtoadd numeric(18, 4),
            capourventesanterieures numeric(18, 4),
            assiettesdrm_fr numeric(18, 4),
            assiettesdrm_etr numeric(18, 4),
            assiettesdrm_fr_special numeric(18, 4),
            assiettesdrm_etr_special numeric(18, 4),
            debug text
        );
        ALTER SEQUENCE tmpw_ven_idtmpven_seq OWNED BY tmpw_ven.idtmpven;
        CREATE INDEX IF NOT EXISTS tmpw_ven_username_idx ON tmpw_ven (username, idcontrat);

        CREATE UNLOGGED TABLE IF NOT EXISTS tmpw_projets (
            username text NOT NULL DEFAULT session_user,
            idprojet integer,
            idcontrat integer,
            nom varchar(50),
            interprete varchar(200),
            titles text,
            totalventes bigint
        );
        CREATE INDEX IF NOT EXISTS tmpw_projets_username_idx
            ON tmpw_projets (username, idcontrat, idprojet);

        CREATE SEQUENCE IF NOT EXISTS tmpw_errors_ser_seq;
        CREATE UNLOGGED TABLE IF NOT EXISTS tmpw_errors (
            ser bigint PRIMARY KEY DEFAULT nextval('tmpw_errors_ser_seq'::regclass),
            username text NOT NULL DEFAULT session_user,
            idvente integer,
            idcontrat integer,
            iddistributeur integer,
            idtypedistributeur integer,
            idpays integer,
            idtitre integer,
            idsupport integer,
            qte numeric(18, 4),
            montant numeric(18, 4),
            typ varchar(40),
            msg text
        );
        ALTER SEQUENCE tmpw_errors_ser_seq OWNED BY tmpw_errors.ser;
        CREATE INDEX IF NOT EXISTS tmpw_errors_username_idx ON tmpw_errors (username);

        -- The readers' names. The check option keeps a user from writing rows of another.
        CREATE OR REPLACE VIEW tmplistebenefs AS
            SELECT idbeneficiaire, brutp, brutn, reserves, isdone, soldectr FROM tmpw_listebenefs
            WHERE username = session_user WITH CASCADED CHECK OPTION;
        CREATE OR REPLACE VIEW tmpbenef AS
            SELECT idtmpbenef, idbeneficiaire, idcontrat, idsoc, idartist, numctr, nombenef,
                   lettrage, partn, partd, brut, droits, benefshare, soldepre, mvts, solde,
                   nsolde, retenuesource, res, ret, sdrm
            FROM tmpw_benef WHERE username = session_user WITH CASCADED CHECK OPTION;
        CREATE OR REPLACE VIEW tmpctr AS
            SELECT idtmpctr, idcontrat, idsociete, lettrage, nom, memocontrat, baseredevance,
                   pctretours, pctretourssupcourts, datedernierecloture, datedebutdecompte,
                   datefindecompte, idcalculation, brut, retours, ppr, idprovision,
                   idprovisions, tauxsdrmfr, tauxsdrmetr, tauxsdrmfr_special,
                   tauxsdrmetr_special, totalsdrm, soldeanterieur, nouveausolde
            FROM tmpw_ctr WHERE username = session_user WITH CASCADED CHECK OPTION;
        CREATE OR REPLACE VIEW tmpven AS
            SELECT idtmpven, id, idcontrat, idprojet, iddistributeur, idtypedistributeur,
                   uniqueobjectid, provenance, typedistrib, pays, poidspays, datevente,
                   dateorigin, isstream, issynchro, libellecanal, baseprix, coeff, taux, prixu,
                   prix, qte, qteinitiale, qteaj, qteiszero, montant, drm, brut, brutad,
                   retours, pubindicator, refsupport, typesupport, nomsupport, supportcourt,
                   titles, equivalence, proratan, proratad, prorata, ajustsup, numpalier,
                   cumulventes, qteeqtoadd, capourventesanterieures, assiettesdrm_fr,
                   assiettesdrm_etr, assiettesdrm_fr_special, assiettesdrm_etr_special, debug
            FROM tmpw_ven WHERE username = session_user WITH CASCADED CHECK OPTION;
        CREATE OR REPLACE VIEW tmpprojets AS
            SELECT idprojet, idcontrat, nom, interprete, titles, totalventes FROM tmpw_projets
            WHERE username = session_user WITH CASCADED CHECK OPTION;
        CREATE OR REPLACE VIEW tmperrors AS
            SELECT ser, idvente, idcontrat, iddistributeur, idtypedistributeur, idpays, idtitre,
                   idsupport, qte, montant, typ, msg
            FROM tmpw_errors WHERE username = session_user WITH CASCADED CHECK OPTION;
        CREATE OR REPLACE VIEW debug AS
            SELECT ser, dt, t FROM tmpw_debug
            WHERE username = session_user WITH CASCADED CHECK OPTION;

        -- The price bases the statement functions know, by code.
        INSERT INTO baseprix (idbaseprix, libelle)
        VALUES (0, 'PPD (prix de gros HT)'),
               (1, 'PPD × taux BIEM (prix de gros SDRM)'),
               (2, 'Montant net'),
               (3, 'PPD × coefficient prix de détail'),
               (4, 'Prix fixe par unité'),
               (5, 'Montant net hors DRM'),
               (6, 'Prix de la catégorie de prix'),
               (8, 'Montant net, quantités non comptées')
        ON CONFLICT (idbaseprix) DO NOTHING;
        PERFORM setval('baseprix_idbaseprix_seq'::regclass,
                       GREATEST(8, (SELECT max(idbaseprix) FROM baseprix)));

        -- Running totals of the projects keep the fractions of equivalent units and turnover.
        ALTER TABLE ventesprojets ALTER COLUMN qte TYPE numeric(18, 4),
                                  ALTER COLUMN ca TYPE numeric(18, 4);
        CREATE INDEX IF NOT EXISTS ventesprojets_idcontrat_idprojet_idx
            ON ventesprojets (idcontrat, idprojet, datecloture);
        CREATE INDEX IF NOT EXISTS mvtsfin_idbeneficiaire_idcontrat_idx
            ON mvtsfin (idbeneficiaire, idcontrat, dateetat);

        -- What each closure paid: one row per (sale, contract) and closing date.
        CREATE TABLE IF NOT EXISTS ventespayees (
            idvente integer NOT NULL REFERENCES ventes (idvente) ON DELETE CASCADE,
            idcontrat integer NOT NULL REFERENCES contrats (idcontrat) ON DELETE CASCADE,
            datecloture date NOT NULL,
            tardive boolean NOT NULL,
            idcalculation integer,
            PRIMARY KEY (idcontrat, idvente, datecloture)
        );
        CREATE INDEX IF NOT EXISTS ventespayees_idcontrat_datecloture_idx
            ON ventespayees (idcontrat, datecloture);

        -- Contracts closed before this record existed: every sale dated up to their last
        -- closing that belongs to them by its object (castings, box contents, title links)
        -- counts as paid by that closing, so that the first run pays no history again.
        INSERT INTO ventespayees (idvente, idcontrat, datecloture, tardive)
        SELECT DISTINCT v.idvente, c.idcontrat, c.datedernierecloture, false
        FROM ventes v
        JOIN LATERAL (
            -- A title line: the contracts holding the title.
            SELECT tc.idcontrat FROM titrecontrat tc
            WHERE v.idtitre IS NOT NULL AND (v.tors = 'T' OR v.idsupport IS NULL)
              AND tc.idtitre = v.idtitre
            UNION
            -- A support line: the castings of the support, or of its box contents.
            SELECT k.idcontrat FROM castings k
            WHERE NOT (v.idtitre IS NOT NULL AND (v.tors = 'T' OR v.idsupport IS NULL))
              AND v.idsupport IS NOT NULL
              AND (k.idsupport = v.idsupport
                   OR k.idsupport IN (SELECT cf.idsupport FROM coffrets cf
                                      JOIN supports s ON s.idsupport = cf.idcoffret
                                      WHERE cf.idcoffret = v.idsupport AND s.iscoffret))
        ) a ON true
        JOIN contrats c ON c.idcontrat = a.idcontrat
        WHERE c.datedernierecloture IS NOT NULL AND v.datevente <= c.datedernierecloture
        ON CONFLICT DO NOTHING;

        INSERT INTO dbversion (step, description)
        VALUES (4, 'Work tables per user, sales paid by each closure, price base codes');
        applied := applied + 1;
    END IF;

    -- A company's SMTP password is kept sealed (a marker and the Base64 of its cipher), much
    -- longer than the password itself; the text type holds it (no rewrite of the table).
    IF EXISTS (SELECT 1 FROM information_schema.columns
               WHERE table_schema = target AND table_name = 'societes'
                 AND column_name = 'smtppassword' AND data_type <> 'text') THEN
        ALTER TABLE societes ALTER COLUMN smtppassword TYPE text;
    END IF;

    PERFORM set_config('search_path', oldpath, true);
    RETURN applied;
END;
$upgrade$;
