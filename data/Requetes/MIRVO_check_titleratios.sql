<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Vérifier les ratios des titres"
		desc="Titres dont les ratios des contrats ne font pas 100 %"
		name_en="Check title ratios"
		desc_en="Titles whose contracts&apos; ratios do not add up to 100 %"
		category="Contrôles"
		category_en="Checks"
	>
<![CDATA[
SELECT t.idtitre, t.nom, t.isrc, count(tc.idcontrat) AS nbcontrats,
       sum(CASE WHEN coalesce(tc.ratio, 0) = 0 THEN 100 ELSE tc.ratio END) AS totalratio
FROM titres t
JOIN titrecontrat tc ON tc.idtitre = t.idtitre
GROUP BY t.idtitre, t.nom, t.isrc
HAVING abs(sum(CASE WHEN coalesce(tc.ratio, 0) = 0 THEN 100 ELSE tc.ratio END) - 100) > 0.0001
ORDER BY t.nom
]]>
	</query>
	<field name="idtitre" type="int" format="" label="N° titre" total="0" count="1" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="nom" type="str" format="" label="Titre" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="isrc" type="str" format="" label="ISRC" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="nbcontrats" type="int" format="0" label="Contrats" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="totalratio" type="dbl" format="0.00" label="Total des ratios" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
