var units: Integer; price: Double;
begin
  units := Lookup('units');
  price := Lookup('price');
  Print(units * price);
  Print(Lookup('label'));
end.
