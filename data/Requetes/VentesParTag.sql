<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Ventes par tag"
		desc="Ventes des titres et supports portant un tag, sur une période"
		name_en="Sales per tag"
		desc_en="Sales of the titles and releases carrying a tag, over a period"
		category="Ventes"
		category_en="Sales"
	>
<![CDATA[
SELECT v.idvente, v.datevente, v.idtitre, v.idsupport, v.qte, v.montant
FROM ventes v
WHERE EXISTS (SELECT 1 FROM taglinks tl
              WHERE tl.idtag = :idtag
                AND (tl.idtitre = v.idtitre OR tl.idsupport = v.idsupport))
  AND (CAST(:datedebut AS date) IS NULL OR v.datevente >= :datedebut)
  AND (CAST(:datefin AS date) IS NULL OR v.datevente <= :datefin)
ORDER BY v.datevente
]]>
	</query>
	<param name="idtag" type="lu_idtags" label="Tag" />
	<param name="datedebut" type="dat" label="Du (vide : sans limite)" />
	<param name="datefin" type="dat" label="Au (vide : sans limite)" />
	<field name="idvente" type="int" format="" label="N° vente" total="0" count="1" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="datevente" type="dat" format="dd/mm/yyyy" label="Date" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="idtitre" type="int" format="" label="Titre" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="idsupport" type="int" format="" label="Support" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="qte" type="int" format="#,##0" label="Quantité" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="montant" type="dbl" format="#,##0.00" label="Montant" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
