<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Contrats arrivant à échéance"
		desc="Contrats actifs dont la fin tombe dans les mois qui viennent"
		name_en="Contracts ending soon"
		desc_en="Active contracts ending within the coming months"
		category="Contrats"
		category_en="Contracts"
	>
<![CDATA[
SELECT c.idcontrat, c.numero, a.nom AS artiste, c.datedebut, c.datefin
FROM contrats c
LEFT JOIN artists a ON a.idad = c.idad
WHERE c.isactive
  AND c.datefin IS NOT NULL
  AND c.datefin >= current_date
  AND c.datefin < current_date + make_interval(months => :nbmois)
ORDER BY c.datefin
]]>
	</query>
	<param name="nbmois" type="int" label="Dans les mois à venir" default="6" />
	<field name="idcontrat" type="int" format="" label="N°" total="0" count="1" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="numero" type="str" format="" label="Contrat" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="artiste" type="str" format="" label="Artiste" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="datedebut" type="dat" format="dd/mm/yyyy" label="Début" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="datefin" type="dat" format="dd/mm/yyyy" label="Fin" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
