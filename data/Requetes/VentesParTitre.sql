<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Ventes par titre"
		desc="Quantités et montants par titre sur une période"
		name_en="Sales per title"
		desc_en="Quantities and amounts per title over a period"
		category="Ventes"
		category_en="Sales"
	>
<![CDATA[
SELECT t.idtitre, t.nom AS titre, t.isrc, sum(v.qte) AS qte, sum(v.montant) AS montant
FROM ventes v
JOIN titres t ON t.idtitre = v.idtitre
WHERE (CAST(:datedebut AS date) IS NULL OR v.datevente >= :datedebut)
  AND (CAST(:datefin AS date) IS NULL OR v.datevente <= :datefin)
GROUP BY t.idtitre, t.nom, t.isrc
ORDER BY montant DESC NULLS LAST
]]>
	</query>
	<param name="datedebut" type="dat" label="Du (vide : sans limite)" />
	<param name="datefin" type="dat" label="Au (vide : sans limite)" />
	<field name="idtitre" type="int" format="" label="N°" total="0" count="0" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="titre" type="str" format="" label="Titre" total="0" count="1" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="isrc" type="str" format="" label="ISRC" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="qte" type="int" format="#,##0" label="Quantité" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="montant" type="dbl" format="#,##0.00" label="Montant" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
