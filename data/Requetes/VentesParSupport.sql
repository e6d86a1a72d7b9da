<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Ventes par support"
		desc="Quantités et montants par support sur une période"
		name_en="Sales per release"
		desc_en="Quantities and amounts per release over a period"
		category="Ventes"
		category_en="Sales"
	>
<![CDATA[
SELECT s.idsupport, s.nom AS support, s.ref, s.codeean, sum(v.qte) AS qte,
       sum(v.montant) AS montant
FROM ventes v
JOIN supports s ON s.idsupport = v.idsupport
WHERE (CAST(:datedebut AS date) IS NULL OR v.datevente >= :datedebut)
  AND (CAST(:datefin AS date) IS NULL OR v.datevente <= :datefin)
GROUP BY s.idsupport, s.nom, s.ref, s.codeean
ORDER BY montant DESC NULLS LAST
]]>
	</query>
	<param name="datedebut" type="dat" label="Du (vide : sans limite)" />
	<param name="datefin" type="dat" label="Au (vide : sans limite)" />
	<field name="idsupport" type="int" format="" label="N°" total="0" count="0" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="support" type="str" format="" label="Support" total="0" count="1" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="ref" type="str" format="" label="Référence" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="codeean" type="str" format="" label="Code EAN" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="qte" type="int" format="#,##0" label="Quantité" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="montant" type="dbl" format="#,##0.00" label="Montant" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
