<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Meilleures ventes"
		desc="Les titres les plus vendus (en montant)"
		name_en="Best sellers"
		desc_en="The best-selling titles (by amount)"
		category="Ventes"
		category_en="Sales"
	>
<![CDATA[
SELECT t.idtitre, t.nom AS titre, t.interprete, sum(v.qte) AS qte, sum(v.montant) AS montant
FROM ventes v
JOIN titres t ON t.idtitre = v.idtitre
GROUP BY t.idtitre, t.nom, t.interprete
ORDER BY sum(v.montant) DESC NULLS LAST
LIMIT :nombre
]]>
	</query>
	<param name="nombre" type="int" label="Nombre de titres" default="20" />
	<field name="idtitre" type="int" format="" label="N°" total="0" count="0" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="titre" type="str" format="" label="Titre" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="interprete" type="str" format="" label="Interprète" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="qte" type="int" format="#,##0" label="Quantité" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="montant" type="dbl" format="#,##0.00" label="Montant" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
