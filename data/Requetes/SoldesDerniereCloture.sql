<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Soldes à la dernière clôture"
		desc="Solde de chaque bénéficiaire par contrat à sa dernière clôture"
		name_en="Balances at the last closing"
		desc_en="Each beneficiary&apos;s balance per contract at its last closing"
		category="Bénéficiaires"
		category_en="Beneficiaries"
	>
<![CDATA[
SELECT DISTINCT ON (bc.idbeneficiaire, bc.idcontrat)
       bc.idbeneficiaire, b.nom AS beneficiaire, bc.idcontrat, c.numero,
       bc.datecloture, bc.solde
FROM benefcontrats bc
JOIN beneficiaires b ON b.idbeneficiaire = bc.idbeneficiaire
JOIN contrats c ON c.idcontrat = bc.idcontrat
ORDER BY bc.idbeneficiaire, bc.idcontrat, bc.datecloture DESC
]]>
	</query>
	<field name="idbeneficiaire" type="int" format="" label="N° bénéficiaire" total="0" count="0" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="beneficiaire" type="str" format="" label="Bénéficiaire" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="idcontrat" type="int" format="" label="N° contrat" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="numero" type="str" format="" label="Contrat" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="datecloture" type="dat" format="dd/mm/yyyy" label="Clôture" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="solde" type="dbl" format="#,##0.00" label="Solde" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
